// The host of the end-to-end tests: the tests' report module loaded once, a fresh
// installation and work-center object per test, controllers whose life events
// are recorded, and the lookup window's answers set per test.
#pragma once

#include <QDialog>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "HostSupport.h"
#include "Installation.h"
#include "TestSupport.h"
#include "WorkCenter.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kv::e2e {

class HostTest : public ::testing::Test {
protected:
    // The module a suite's executable drives: the tests' report module unless its
    // build names another (KV_E2E_MODULE).
    static const LoadedModule& Module() {
#ifndef KV_E2E_MODULE
#define KV_E2E_MODULE "TST001C.so"
#endif
        static const LoadedModule module = LoadedModule::Load(test::BinDir() + "/" KV_E2E_MODULE);
        return module;
    }

    void SetUp() override {
        ASSERT_TRUE(Module().Error.empty()) << Module().Error;
        install_ = std::make_unique<Installation>(test::BinDir());
        host_ = CreateWorkCenterManager(install_->Options([this](QDialog& dialog) {
            ++hostDialogs_;
            return lookupAnswer_ ? lookupAnswer_(dialog) : static_cast<int>(QDialog::Rejected);
        }));
    }
    void TearDown() override {
        controllers_.clear();
        host_ = Variant();
        install_.reset();
    }

    // A new controller given the work center, its events recorded in Events().
    TDLLBaseController& NewController() {
        controllers_.emplace_back(Module().GetController());
        TDLLBaseController& c = *controllers_.back();
        c.HostObject = host_;
        c.OnEvent = [this](std::int32_t code, TDLLBaseController*) { events_.push_back(code); };
        return c;
    }

    std::vector<std::int32_t>& Events() { return events_; }

    std::unique_ptr<Installation> install_;
    Variant host_;
    std::function<int(QDialog&)> lookupAnswer_;
    int hostDialogs_ = 0;

private:
    std::vector<std::unique_ptr<TDLLBaseController>> controllers_;
    std::vector<std::int32_t> events_;
};

}  // namespace kv::e2e
