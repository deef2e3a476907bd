#pragma once
// The test program's own application on an X session of its own, for the
// tests that build the windows in the test program: one X session for the
// whole program, and the application ends before its server does.

#include "XSession.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>

class TXApplication : public ::testing::Environment {
public:
    explicit TXApplication(bool withWindowManager) : FWithWindowManager(withWindowManager) {}

    void SetUp() override
    {
        FTemp = std::make_unique<TTempFolder>("quillon-xserver");
        FX = std::make_unique<TXSession>(FTemp->Path(), FWithWindowManager);
        for (const std::string& setting : FX->Environment()) {
            const std::size_t equals = setting.find('=');
            ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        static int argc = 1;
        static char name[] = "xserver_window_tests";
        static char* argv[] = {name, nullptr};
        FApplication = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override
    {
        FApplication.reset();
        FX.reset();
        FTemp.reset();
    }

    // The session of the program's one application, registered once by the
    // program's tests.
    static const TXSession& X() { return *Instance->FX; }
    static void Register(bool withWindowManager)
    {
        Instance = new TXApplication(withWindowManager);
        ::testing::AddGlobalTestEnvironment(Instance);
    }

private:
    static inline TXApplication* Instance = nullptr;

    bool FWithWindowManager;
    std::unique_ptr<TTempFolder> FTemp;
    std::unique_ptr<TXSession> FX;
    std::unique_ptr<QApplication> FApplication;
};

// The window's id as the X tools take it.
inline std::string WindowId(const QWidget& window) { return "0x" + QString::number(window.winId(), 16).toStdString(); }
