// ReportCounterS.so: the application server created in process. A client whose
// server address is "127.0.0.1" creates "ReportCounterS.dmReportCounter" through
// the registry file's [HKEY_CLASSES_ROOT\ReportCounterS.dmReportCounter]
// "Library"="ReportCounterS.so", which lands here.
//
// With KVN_APPSERVER_RUN_JOBS=1 in the environment the first object created also
// starts the job runner (JobRunner.h) of its database on a thread of its own, so
// a process that serves itself in process has its queued jobs run too. It looks
// for server modules in KVN_APPSERVER_MODULE_PATH (':'-separated folders) when
// set, else in the server configuration's module folders; it runs until the
// process ends.
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>

#include "JobRunner.h"
#include "ReportCounterStore.h"
#include "ReportViewServer.h"
#include "dmReportCounter.h"
#include "kv/Automation.h"
#include "kv/Variant.h"

// Returns false for a class this library does not make. A class it makes but cannot
// open (its database) raises EOleError with the reason, which CreateOleObject
// passes on to its caller.
namespace {

void StartInProcessRunner(const std::string& database) {
    const char* wanted = std::getenv("KVN_APPSERVER_RUN_JOBS");
    if (!wanted || std::strcmp(wanted, "1") != 0) return;
    static std::mutex guard;
    // Never destroyed: the runner lives as long as the process, and a destructor
    // at exit would wait for a run after Qt has gone.
    static auto* runners = new std::map<std::string, kv::appserver::TJobRunnerThread*>;
    const std::lock_guard lock(guard);
    if (runners->count(database)) return;
    kv::appserver::TJobRunner::Options options;
    const kv::appserver::ServerModuleSettings settings = kv::appserver::ReadServerModuleSettings();
    options.moduleFolders = settings.folders;
    options.uiCodePage = settings.uiCodePage;
    if (const char* path = std::getenv("KVN_APPSERVER_MODULE_PATH"); path && *path)
        options.moduleFolders = QString::fromLocal8Bit(path).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (options.moduleFolders.isEmpty()) {
        // Every job would fail for want of its module: leave them queued.
        std::fprintf(stderr, "ReportCounterS: KVN_APPSERVER_RUN_JOBS is set but no server module folder is known "
                             "(KVN_APPSERVER_MODULE_PATH, or ServerPath in the registry); jobs are not run\n");
        return;
    }
    (*runners)[database] = new kv::appserver::TJobRunnerThread(database, options);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool KvCreateObject(const char* progId, kv::Variant* out) {
    using namespace kv::appserver;
    if (!progId || !out || strcasecmp(progId, kReportCounterProgId) != 0) return false;
    const std::string database = TReportCounterStore::DefaultPath();
    *out = kv::Variant(CreateReportCounter(database));
    // The report web page, when KVN_REPORTVIEW_PORT asks for it in process.
    StartInProcessReportView();
    StartInProcessRunner(database);
    return true;
}
