#pragma once
// A program on the bench: shared state reset, scripted boxes and file dialogs, a settings
// folder of its own, the simulated PC as the bus, and the six windows created as start-up
// creates them.

#include "app/Application.h"
#include "app/UnitFormMain.h"
#include "bench/BenchBus.h"
#include "buffer/Settings.h"
#include "core/Globals.h"
#include "core/ScriptedDialogs.h"
#include "link/PortBus.h"
#include "support/WhenWindowUp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace varnex::apptest
{

class AppFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        core::ResetSharedState();
        core::InstallDialogs(&dialogs);
        ASSERT_TRUE(dir.isValid());
        buffer::SetSettingsDirectory(dir.path());
        bus = std::make_unique<bench::BenchBus>();
        link::InstallPortBus(bus.get());
    }

    void TearDown() override
    {
        windows.reset();
        link::InstallPortBus(nullptr);
        buffer::SetSettingsDirectory(QString());
        core::InstallDialogs(nullptr);
    }

    // Start-up: the six windows, the main window's FormCreate included.
    app::TfrmMain& start()
    {
        windows = app::CreateWindows();
        return *windows->frmMain;
    }
    app::TfrmMain& main() { return *windows->frmMain; }

    template <typename T> T* control(const char* name)
    {
        T* found = windows->frmMain->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(const char* name) { control<QPushButton>(name)->click(); }

    // Runs `inspect` on the modal window once it is up (see support/WhenWindowUp.h).
    void whenModal(std::function<void(QWidget*)> inspect) { test::whenModal(std::move(inspect)); }
    QString statusText() { return control<QLabel>("stsBarText")->text(); }
    QString fieldText(const char* name) { return control<QLineEdit>(name)->text(); }

    // The user picks entry `type` in the device list.
    void pickDevice(int type) { control<QComboBox>("cboType")->setCurrentIndex(type); }

    QString path(const QString& name) const { return dir.filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray readFile(const QString& name)
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The one box shown since the last call, or a failure when there was not exactly one.
    core::ShownBox onlyBox()
    {
        EXPECT_EQ(dialogs.boxes.size(), 1u);
        core::ShownBox shown = dialogs.boxes.empty() ? core::ShownBox{} : dialogs.boxes.back();
        dialogs.boxes.clear();
        return shown;
    }

    core::ScriptedDialogs dialogs;
    QTemporaryDir dir;
    std::unique_ptr<bench::BenchBus> bus;
    std::unique_ptr<app::AppWindows> windows;
};

} // namespace varnex::apptest
