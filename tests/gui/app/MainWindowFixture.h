#pragma once
// A main window on a fresh account of its own: every test gets a temporary
// settings folder and a dialog recorder, and builds the window when it has
// prepared the files it wants to start with.

#include "GuiTestSupport.h"

#include "gui/app/MainWindow.h"
#include "core/platform/Registry.h"

#include <QDir>
#include <QTest>

#include <memory>

class TMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
    void TearDown() override { window.reset(); }

    // Creates the window, as the start-up does.
    void Create() { window = std::make_unique<TFrUtama>(); }
    // Creates the window and shows it, as the message loop's first showing.
    void Start()
    {
        Create();
        window->show();
        ASSERT_TRUE(WaitForExposed(window.get()));
    }

    // Writes options.ini before the window starts.
    void WriteOptions(const std::string& text)
    {
        QDir().mkpath(QString::fromStdString(config.SettingsDir()));
        WriteWholeFile(config.OptionsFile(), text);
    }

    TTempConfig config;
    TDialogRecorder dialogs;
    std::unique_ptr<TFrUtama> window;
};
