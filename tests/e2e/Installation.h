// A throw-away installation for a host process: the registry file (the
// installation key, the application server's and the queue manager's libraries by
// ProgID), the client profile naming the server address "127.0.0.1" (the server is
// made in process), the server profile naming the edition's folder as the server
// modules' folder (HRWR07S.so lies there), the report folder, the sample company
// and scheme databases, all in a fresh folder named by the environment for as
// long as the object lives. The queue manager only logs what it would show. No
// test framework needed, so the benchmark uses it too.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WorkCenter.h"

namespace kv::e2e {

class Installation {
public:
    // binDir: the edition's folder, where ReportCounterS.so lies beside the module.
    explicit Installation(const std::string& binDir) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kve2e-XXXXXX").string();
        if (::mkdtemp(pattern.data())) root_ = pattern;
        Set("KVN_REGISTRY", root_ + "/registry.reg");
        Set("KVN_SYSTEM_CODEPAGE", "936");
        Set("KVN_LANGUAGE", "936");
        Set("TMPDIR", root_ + "/tmp");
        Set("KVN_APPSERVER_DB", root_ + "/appserver.sqlite");
        Set("KVN_SAMPLE_DB", SampleDatabase());
        Set("XDG_DATA_HOME", root_ + "/xdg");
        Set("KVN_REPORT_DIR", root_ + "/reports");
        Set("KVN_QUEUEMANAGER_HEADLESS", "1");
        std::filesystem::create_directories(root_ + "/tmp");
        Write(root_ + "/registry.reg",
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik]\r\n"
              "\"ClientPath\"=\"" + root_ + "/app\"\r\n\"ServerPath\"=\"" + root_ + "/app\"\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]\r\n\"Library\"=\"" + binDir +
              "/ReportCounterS.so\"\r\n\r\n[HKEY_CLASSES_ROOT\\QueueManagerC.Class1]\r\n\"Library\"=\"" + binDir +
              "/QueueManagerC.so\"\r\n");
        Write(root_ + "/app/VornikC.ini", "[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n");
        Write(root_ + "/app/VornikS.ini", "[WorkDLLPath]\na=" + binDir + "\n");
    }
    ~Installation() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const std::string& Root() const { return root_; }
    // Where report runs write their files (kv/ReportFiles.h).
    std::string ReportFolder() const { return root_ + "/reports"; }
    std::string SampleDatabase() const { return root_ + "/FenmorSample.sqlite"; }
    // The client profile naming another server: any address but "127.0.0.1"
    // reaches it over the socket.
    void UseServer(const std::string& host, int port) const {
        Write(root_ + "/app/VornikC.ini",
              "[Server Information]\nComputerName=" + host + "\nServerPort=" + std::to_string(port) + "\n");
    }

    // The work center's settings for this installation; lookup windows are
    // answered by runModal (rejected when it is empty), never by a user.
    WorkCenterOptions Options(ModalRunner runModal = {}) const {
        WorkCenterOptions options;
        options.DatabasePath = SampleDatabase();
        options.SchemeStorePath = root_ + "/appserver.sqlite";
        options.HelpFolder = root_ + "/help";
        options.Language = "936";
        options.RunModal = runModal ? std::move(runModal) : [](QDialog&) { return 0; };
        return options;
    }

private:
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    static void Write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

    std::string root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace kv::e2e
