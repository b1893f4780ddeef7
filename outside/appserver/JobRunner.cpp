/*
 * Runs the jobs in the application server's queue, and lets a runner take over the claims of
 * runners that have died. ReadServerModuleSettings finds the module folders and the interface code
 * page from the registry and VornikS.ini. TJobRunner claims a due job from TReportCounterStore and
 * turns its stored request into the argument array for a server module's controller. It then
 * writes the outcome, the next periodic run and the recipient notices back to the store.
 * TJobRunnerThread runs one TJobRunner on a worker thread, with a second thread that keeps the
 * heartbeat fresh; WakeAll reaches every live TJobRunnerThread through a registry guarded by a
 * mutex.
 */
#include "JobRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

#include <pugixml.hpp>

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>

#include <unistd.h>

#include "JobPlan.h"
#include "kv/BoundedFile.h"
#include "kv/Library.h"
#include "kv/Registry.h"
#include "kv/Schedule.h"
#include "kv/ServerModule.h"
#include "kv/Wire.h"

namespace kv::appserver {
namespace {

constexpr const char* kStatusDone = "DONE";
constexpr const char* kStatusFailed = "FAILED";
// The registry key whose "ServerPath" value is the root for VornikS.ini and for relative module
// folders.
constexpr const char* kVornikKey = "HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik";
// Caps how many bytes of VornikS.ini are read.
constexpr std::size_t kMaxProfileBytes = 1024 * 1024;
// Past this many missed runs the catch-up stops looking further; the next pass
// goes on from there, so an absurd schedule cannot hold a runner.
constexpr int kMaxSkippedRunsPerPass = 100000;

std::string Upper(std::string s) {
    // The cast to unsigned char keeps negative chars out of std::toupper, where they would be
    // undefined behaviour.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strips the tail first, so the front scan runs on the shorter string; a string that is all blanks
// becomes "".
std::string Trim(std::string s) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

bool ProcessAlive(std::int64_t pid) {
    if (pid <= 0 || pid > INT_MAX) return false;
    // Signal 0 only tests whether the process exists. EPERM means it exists but belongs to another
    // user, so it counts as alive. A pid outside the pid_t range counts as not alive.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// "YYYY-MM-DD HH:MM" of a moment, for people.
std::string Readable(const std::string& moment) {
    // Only the 14-digit form is reformatted, e.g. "12345678901234" becomes "1234-56-78 90:12";
    // anything else is returned unchanged.
    if (moment.size() != 14) return moment;
    return moment.substr(0, 4) + "-" + moment.substr(4, 2) + "-" + moment.substr(6, 2) + " " + moment.substr(8, 2) +
           ":" + moment.substr(10, 2);
}

std::optional<schedule::Run> RunOfMoment(const std::string& m) {
    if (m.size() != 14) return std::nullopt;
    // Checking every character for a digit first means std::stoi below can never throw.
    for (char c : m)
        if (c < '0' || c > '9') return std::nullopt;
    // The first 8 characters stay text as the day; hour, minute and second become ints.
    return schedule::Run{m.substr(0, 8), std::stoi(m.substr(8, 2)), std::stoi(m.substr(10, 2)), std::stoi(m.substr(12, 2))};
}

QString FindCaseInsensitive(const QString& folder, const QString& name) {
    // Tries the exact name first. Only if that is absent does it scan the folder listing, where
    // the first entry that matches regardless of case wins. Returns an empty QString when nothing
    // matches.
    const QString exact = QDir(folder).filePath(name);
    if (QFileInfo::exists(exact)) return exact;
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return QDir(folder).filePath(entry);
    return {};
}

// Joins the non-empty parts with CRLF, e.g. {"a", "", "b"} gives "a\r\nb"; all-empty input gives
// "".
std::string Messages(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += "\r\n";
        out += p;
    }
    return out;
}

}  // namespace

std::string MomentText(const QDateTime& t) {
    // A fixed-width, most-significant-first form, so comparing two such strings as text orders
    // them in time; Execute relies on this when it compares a run with now.
    return t.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
}

// ---- server configuration -------------------------------------------------------------

ServerModuleSettings ReadServerModuleSettings() {
    ServerModuleSettings settings;
    const auto registry = RegistryFile::Shared(RegistryFile::DefaultPath());
    // No registry or a blank ServerPath returns the defaults with no folders at all, not even
    // S_PKG.
    if (!registry) return settings;
    const auto serverPath = registry->ReadString(kVornikKey, "ServerPath");
    if (!serverPath || Trim(*serverPath).empty()) return settings;
    QString base = QString::fromStdString(Trim(*serverPath)).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Backslashes become slashes and a trailing slash is ensured, so file and folder names can be
    // appended directly.
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');

    std::string text;
    const QString ini = FindCaseInsensitive(base, QStringLiteral("VornikS.ini"));
    // With no VornikS.ini the text stays empty, the loop does nothing and the S_PKG fallback below
    // applies.
    if (!ini.isEmpty()) ReadRegularFile(ini.toStdString(), kMaxProfileBytes, text, nullptr);
    std::string section;
    bool codePageSeen = false;
    std::size_t at = 0;
    while (at < text.size()) {
        // Splits on CR or LF alone. A CRLF pair therefore yields an empty line between them, which
        // the blank-line check skips.
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const std::size_t close = line.find(']');
            // A header without ']' takes the rest of the line, e.g. "[WorkDLLPath]" becomes
            // section "workdllpath".
            section = Lower(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Lower(Trim(line.substr(0, eq)));
        const std::string value = Trim(line.substr(eq + 1));
        // Every key in the WorkDLLPath section counts and its name is ignored; each non-empty
        // value adds one folder, in file order.
        if (section == "workdllpath" && !value.empty()) {
            // As the client reads its own: "/x" is absolute, "\x" lies under
            // ServerPath, as does a plain relative "x".
            QString folder = QString::fromStdString(value);
            // With base "/srv/v/", "\mods" and "mods" both become "/srv/v/mods/", "/opt/m" stays
            // "/opt/m/", and a value starting with "\\" is kept apart from the trailing slash.
            if (folder.startsWith(QLatin1Char('\\')) && !folder.startsWith(QLatin1String("\\\\")))
                folder = base + folder.mid(1);
            else if (!folder.startsWith(QLatin1Char('/')) && !folder.startsWith(QLatin1String("\\\\")))
                folder = base + folder;
            folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
            settings.folders << folder;
        } else if (section == "codepage" && key == "uicodepage" && !codePageSeen && !value.empty()) {
            settings.uiCodePage = value;
            codePageSeen = true;
        }
    }
    if (settings.folders.isEmpty()) settings.folders << base + QStringLiteral("S_PKG/");
    return settings;
}

// ---- recipients -------------------------------------------------------------------------

std::optional<std::vector<Recipient>> ReadRecipients(const Variant& entry, const std::string& submitter,
                                                     std::string* why) {
    const auto fail = [&](std::string reason) -> std::optional<std::vector<Recipient>> {
        // The reason is stored only when the caller passed somewhere to put it.
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    std::vector<Recipient> out;
    if (entry.Type() == VarType::Int || entry.Type() == VarType::Double) {
        // The earlier edition's flags: 2 message, 3 pager, 4 both.
        const int flags = entry.ToInt();
        // Any other number, including 1, gives an empty list. For example, 4 sets both message and
        // sms for the submitter.
        if (flags == 2 || flags == 3 || flags == 4) {
            Recipient r;
            r.id = submitter;
            r.message = flags != 3;
            r.sms = flags != 2;
            out.push_back(std::move(r));
        }
        return out;
    }
    // Values that are neither numbers nor text mean no recipients, not an error.
    if (!entry.IsText()) return out;
    const std::string text = entry.ToString();
    if (Trim(text).empty() || Trim(text) == "N") return out;
    // The size is checked before parsing, so oversized text never reaches the parser.
    if (text.size() > kMaxRecipientXmlBytes)
        return fail("the recipient list is larger than " + std::to_string(kMaxRecipientXmlBytes) + " bytes");
    pugi::xml_document doc;
    // No DOCTYPE, no entities beyond the five of XML: nothing in it can expand.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default & ~pugi::parse_doctype, pugi::encoding_utf8);
    if (!parsed) return fail(std::string("the recipient list is no XML: ") + parsed.description());
    const pugi::xml_node root = doc.document_element();
    // Only direct children of the document element are read, in document order.
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        const std::string name = node.name();
        // Accepts 'R' followed by one or more digits, such as "R1" or "R12". "R", "RX" and "Rec"
        // are skipped, and the numbers are not checked for order or duplicates.
        if (name.size() < 2 || name[0] != 'R' ||
            name.find_first_not_of("0123456789", 1) != std::string::npos)
            continue;
        Recipient r;
        struct Field {
            const char* attribute;
            std::string* target;
        } fields[] = {{"ID", &r.id}, {"Name", &r.name}, {"Mob", &r.mobile}, {"Mail", &r.mail}};
        for (const Field& f : fields) {
            *f.target = Trim(node.attribute(f.attribute).as_string());
            if (f.target->size() > kMaxRecipientField)
                return fail(std::string("a recipient's ") + f.attribute + " is longer than " +
                            std::to_string(kMaxRecipientField) + " bytes");
        }
        if (r.id.empty()) continue;
        const std::string flags = node.attribute("Msg").as_string();
        // Msg is positional: "YNY" turns on message and mail. Missing characters count as 'N'.
        r.message = flags.size() > 0 && flags[0] == 'Y';
        r.sms = flags.size() > 1 && flags[1] == 'Y';
        r.mail_ = flags.size() > 2 && flags[2] == 'Y';
        // Checked before the push, so the 200th recipient is accepted and the 201st fails; skipped
        // entries without an ID do not count.
        if (out.size() == kMaxRecipients)
            return fail("the recipient list names more than " + std::to_string(kMaxRecipients) + " recipients");
        out.push_back(std::move(r));
    }
    return out;
}

// ---- the runner -------------------------------------------------------------------------

TJobRunner::TJobRunner(TReportCounterStore& store, const IClock& clock, Options options)
    : store_(store), clock_(clock), options_(std::move(options)) {
    if (options_.host.empty()) options_.host = QSysInfo::machineHostName().toStdString();
    if (options_.pid == 0) options_.pid = static_cast<std::int64_t>(::getpid());
    if (options_.id.empty()) {
        char suffix[16];
        // Eight random hex digits make the ids of several runners in one process differ.
        std::snprintf(suffix, sizeof suffix, "%08x", QRandomGenerator::system()->generate());
        options_.id = options_.host + ":" + std::to_string(options_.pid) + ":" + suffix;
    }
    // A value below 1 becomes 1, so Recover always fails a job after its first attempt.
    if (options_.maxAttempts < 1) options_.maxAttempts = 1;
}

void TJobRunner::Beat() {
    // Dead treats a runner as alive until heartbeatMs + leaseMs, both written here.
    store_.BeatRunner(RunnerRow{options_.id, options_.host, options_.pid, clock_.Now().toMSecsSinceEpoch(),
                                options_.leaseMs});
}

// The checks run in order and the first that matches gives the reason. `why` must point to a
// string, because it is written without a null check.
bool TJobRunner::Dead(const ClaimRow& claim, std::int64_t nowMs, std::string* why) const {
    // Recover never runs during one of this runner's runs, so a claim of its own
    // is one an error (the store failing before the run was finished) left behind.
    if (claim.job.claimedBy == options_.id) {
        *why = "this runner lost track of it after an error";
        return true;
    }
    if (!claim.runner) {
        *why = "the runner " + claim.job.claimedBy + " that held it is gone";
        return true;
    }
    const RunnerRow& r = *claim.runner;
    // Pids only mean something on this host. A runner with this process's own pid shares a live
    // process, so the check is skipped for it.
    if (r.host == options_.host && r.pid != options_.pid && !ProcessAlive(r.pid)) {
        *why = "the process of the runner " + r.id + " has ended";
        return true;
    }
    // With heartbeat 1000 and lease 60000, the runner is dead at now 61001 but still alive at
    // 61000.
    if (r.heartbeatMs + r.leaseMs < nowMs) {
        *why = "the runner " + r.id + " has not shown a sign of life for " +
               std::to_string((nowMs - r.heartbeatMs) / 1000) + " s";
        return true;
    }
    return false;
}

int TJobRunner::Recover() {
    const std::int64_t nowMs = clock_.Now().toMSecsSinceEpoch();
    int handled = 0;
    // `handled` counts a claim only when the store accepted the release or the finish.
    for (const ClaimRow& claim : store_.Claims()) {
        std::string why;
        if (!Dead(claim, nowMs, &why)) continue;
        const ClaimedJob& job = claim.job;
        const std::string during = "stopped during attempt " + std::to_string(job.attempt) + ": " + why;
        // With maxAttempts 3, claims stopped during attempts 1 and 2 are released to run again;
        // one stopped during attempt 3 fails.
        if (Upper(job.kind) != "B" && job.attempt < options_.maxAttempts) {
            if (store_.ReleaseClaim(job.jobNo, job.claimedBy, "the run " + during + "; it is tried again")) ++handled;
            continue;
        }
        // Not run again: a kind "B" job may have changed data half-way.
        const std::string reason = Upper(job.kind) == "B"
                                       ? "the run " + during + "; a job of kind B is not run twice"
                                       : "the run " + during + "; it had " + std::to_string(job.attempt) +
                                             " attempts and is not tried again";
        RunOutcome out;
        out.status = kStatusFailed;
        out.messages = reason;
        // The interrupted attempt counts as one run toward an "after N runs" end.
        out.runs = job.runs + 1;
        std::optional<Variant> request;
        try {
            // A request that cannot be decoded leaves no next run and, through NoticesFor, no
            // notices.
            request = wire::DecodeVariant(job.request);
        } catch (const std::exception&) {
        }
        // A lower-case kind marks a periodic job; an empty kind is treated as 'R', so it is not
        // periodic. The next run follows the claimed slot; missed runs are caught up by Execute on
        // that next run.
        if (request && std::islower(static_cast<unsigned char>(job.kind.empty() ? 'R' : job.kind[0]))) {
            std::string ignored;
            const auto period = PeriodOf(*request, &ignored);
            const auto slot = RunOfMoment(job.due);
            // For example, with an end after 5 runs and out.runs at 5, no next run is set.
            const bool more = period && (period->range.end != schedule::RangeEnd::AfterRuns ||
                                         out.runs < period->range.runs);
            if (period && slot && more) {
                if (const auto next = schedule::RunAfter(*period, *slot)) {
                    out.nextDue = next->Moment();
                    out.waitingMessage = "next run " + Readable(*out.nextDue);
                }
            }
        }
        out.notices = NoticesFor(job, request ? &*request : nullptr, kStatusFailed, reason);
        if (store_.FinishRun(job.jobNo, job.claimedBy, out)) ++handled;
    }
    return handled;
}

int TJobRunner::RunDue(int limit) {
    int runs = 0;
    while (runs < limit && RunOne()) ++runs;
    return runs;
}

bool TJobRunner::RunOne() {
    const std::string now = MomentText(clock_.Now());
    // The current moment is the cut-off for which jobs count as due; the note text goes into the
    // job's history with the claim.
    const std::optional<ClaimedJob> job = store_.ClaimNext(options_.id, now, "taken up by runner " + options_.id);
    if (!job) return false;
    RunOutcome out = Execute(*job);
    // False only when a runner that took us for dead has taken the claim over;
    // the job is then its to finish.
    store_.FinishRun(job->jobNo, options_.id, out);
    return true;
}

RunOutcome TJobRunner::Execute(const ClaimedJob& job) {
    RunOutcome out;
    out.runs = job.runs + 1;
    // Every early failure clears nextDue, so a periodic job that cannot even be prepared gets no
    // next run.
    const auto failWith = [&](const std::string& reason, const Variant* request) {
        out.status = kStatusFailed;
        out.messages = reason;
        out.nextDue.reset();
        out.notices = NoticesFor(job, request, kStatusFailed, reason);
        return out;
    };
    Variant request;
    try {
        request = wire::DecodeVariant(job.request);
    } catch (const std::exception& e) {
        return failWith(std::string("the stored request cannot be read: ") + e.what(), nullptr);
    }
    if (!job.planError.empty()) return failWith(job.planError, &request);
    // Item 2 of the request holds the option values; this is the only required item.
    const Variant* values = RequestItem(request, 2);
    if (!values) return failWith("the request has no option values", &request);

    const bool periodic = !job.kind.empty() && std::islower(static_cast<unsigned char>(job.kind[0]));
    Variant conditions = *values;
    std::string runNote;
    std::optional<schedule::Period> period;
    std::optional<schedule::Run> slot;
    int runNumber = 1;
    if (periodic) {
        std::string why;
        period = PeriodOf(request, &why);
        if (!period) return failWith(why, &request);
        slot = RunOfMoment(job.due);
        if (!slot) return failWith("the job's next run \"" + job.due + "\" is no moment", &request);
        // Runs missed while no runner ran: skip to the latest one due, run it once.
        const std::string now = MomentText(clock_.Now());
        const int limit = period->range.end == schedule::RangeEnd::AfterRuns ? period->range.runs : INT_MAX;
        int passed = job.runs;
        std::vector<std::string> skipped;
        // Hourly from 08:00 with now 10:30 and no limit, the loop skips 08:00 and 09:00 and stops
        // because 11:00 is later than now. out.runs becomes runs+3 and the job runs for 10:00.
        while (static_cast<int>(skipped.size()) < kMaxSkippedRunsPerPass && passed + 1 < limit) {
            const auto next = schedule::RunAfter(*period, *slot);
            if (!next || next->Moment() > now) break;
            skipped.push_back(slot->Moment());
            slot = next;
            ++passed;
        }
        out.runs = passed + 1;
        runNumber = out.runs;
        runNote = "run of " + Readable(slot->Moment());
        if (!skipped.empty()) {
            runNote += "; " + std::to_string(skipped.size()) + " earlier run(s) were missed while no runner ran (" +
                       Readable(skipped.front()) + (skipped.size() > 1 ? " .. " + Readable(skipped.back()) : "") +
                       ") and are not made up: the job ran once";
        }
        // Item 4 holds the dynamic-date rules; the option values are recomputed for the day of the
        // slot actually run.
        if (const Variant* dynamic = RequestItem(request, 4)) {
            const auto shifted = schedule::ApplyDynamicDates(*values, *dynamic, slot->day, &why);
            if (!shifted) return failWith(runNote + ": the dynamic dates cannot be set: " + why, &request);
            conditions = *shifted;
        }
    }

    // FileBase: eight characters of the job number and the run's number.
    char runText[16];
    // Only the last four digits are kept, e.g. run 7 gives "0007" and run 10001 gives "0001".
    std::snprintf(runText, sizeof runText, "%04d", runNumber % 10000);
    // A job number shorter than 8 characters is taken whole.
    const std::string fileBase = job.jobNo.substr(0, 8) + runText;
    const std::string kindUpper = Upper(job.kind);
    Variant array;
    // Kind "B" gets the 7-element layout and every other kind the 12-element one. Kind letters
    // reach the module in upper case, so periodic jobs send the same letter as their one-time
    // form.
    if (kindUpper != "B") {
        const Variant* flag = EnvEntry(request, kEnvOutputFlag);
        array = Variant::ArrayOf({Variant(job.jobNo), Variant(EnvEntryText(request, kEnvExtName)),
                                  Variant(EnvEntryText(request, kEnvCompanyID)), Variant(job.user),
                                  Variant(EnvEntryText(request, kEnvDbName)), conditions,
                                  flag ? *flag : Variant(std::int32_t{1}), Variant(kindUpper), Variant(fileBase),
                                  Variant(options_.productId), Variant(true), Variant(options_.uiCodePage)});
    } else {
        array = Variant::ArrayOf({Variant(job.jobNo), Variant(EnvEntryText(request, kEnvCompanyID)), Variant(job.user),
                                  conditions, Variant(EnvEntryText(request, kEnvDbName)), Variant(fileBase),
                                  Variant(options_.productId)});
    }
    const RunResult result = RunModule(job.program, job.kind, array);
    out.status = result.ok ? kStatusDone : kStatusFailed;
    out.messages = Messages({runNote, result.messages});

    // A run whose module failed still gets its next run here, unlike the failures that go through
    // failWith.
    if (periodic && (period->range.end != schedule::RangeEnd::AfterRuns || out.runs < period->range.runs)) {
        if (const auto next = schedule::RunAfter(*period, *slot)) {
            out.nextDue = next->Moment();
            out.waitingMessage = "next run " + Readable(*out.nextDue);
        }
    }
    std::string text = "Job " + job.jobNo + " (" + job.program + ")";
    // The notice names the run but leaves out the list of skipped runs after ';'.
    if (periodic) text += ", " + runNote.substr(0, runNote.find(';'));
    text += result.ok ? ": done" : ": failed: " + result.messages;
    out.notices = NoticesFor(job, &request, out.status, text);
    return out;
}

TJobRunner::RunResult TJobRunner::RunModule(const std::string& program, const std::string& kind,
                                            const Variant& job) const {
    const QString fileName = QString::fromStdString(program) + QStringLiteral("S.so");
    QString module;
    // Folders are searched in order and the first match wins.
    for (const QString& folder : options_.moduleFolders) {
        module = FindCaseInsensitive(folder, fileName);
        if (!module.isEmpty()) break;
    }
    if (module.isEmpty())
        return {false, "the server module " + fileName.toStdString() + " is in none of the module folders (" +
                           options_.moduleFolders.join(QStringLiteral(", ")).toStdString() + ")"};
    std::string error;
    void* library = LoadLibraryByName(module.toStdString(), &error);
    if (!library) return {false, "the server module " + module.toStdString() + " cannot be loaded: " + error};
    // The controller factory is looked up by the exported name kGetSvrControllerExport.
    auto make = reinterpret_cast<GetSvrControllerFn>(GetProcAddress(library, kGetSvrControllerExport));
    if (!make) return {false, "the server module " + module.toStdString() + " has no " + kGetSvrControllerExport};
    TSvrController* controller = nullptr;
    try {
        controller = make();
    } catch (const std::exception& e) {
        return {false, std::string("the server module gave no controller: ") + e.what()};
    }
    if (!controller) return {false, "the server module gave no controller"};
    RunResult result{true, {}};
    try {
        // RunJob's exceptions of any type become a failed result, with no exception escaping.
        controller->RunJob(job);
    } catch (const std::exception& e) {
        result = {false, e.what()};
    } catch (...) {
        result = {false, "the server module failed with an unknown exception"};
    }
    try {
        // Finish is called even after RunJob failed, and its messages are appended to the
        // failure's.
        result.messages = Messages({result.messages, controller->Finish()});
    } catch (const std::exception& e) {
        result.messages = Messages({result.messages, e.what()});
    }
    controller->Release();
    // The library stays loaded (kv/Library.h): the next run finds it there.
    (void)kind;
    return result;
}

std::vector<NoticeRow> TJobRunner::NoticesFor(const ClaimedJob& job, const Variant* request, const std::string& status,
                                              const std::string& text) const {
    std::vector<NoticeRow> notices;
    // With no request or no recipient entry, nobody is notified.
    const Variant* entry = request ? EnvEntry(*request, kEnvRecipients) : nullptr;
    if (!entry) return notices;
    std::string why;
    const auto recipients = ReadRecipients(*entry, job.user, &why);
    if (!recipients) {
        // The list itself is bad: the submitter still hears of the run, and why
        // nobody else does.
        notices.push_back(NoticeRow{job.jobNo, job.user, "", kChannelMessage, job.user, status,
                                    text + " (the recipient list was not used: " + why + ")", "", job.program});
        return notices;
    }
    // Each recipient gets up to three rows, one per enabled channel, addressed to the ID, the
    // mobile number or the mail address respectively.
    for (const Recipient& r : *recipients) {
        if (r.message) notices.push_back(NoticeRow{job.jobNo, r.id, r.name, kChannelMessage, r.id, status, text, "", job.program});
        if (r.sms) notices.push_back(NoticeRow{job.jobNo, r.id, r.name, kChannelSms, r.mobile, status, text, "", job.program});
        if (r.mail_) notices.push_back(NoticeRow{job.jobNo, r.id, r.name, kChannelMail, r.mail, status, text, "", job.program});
    }
    return notices;
}

// ---- on a thread ------------------------------------------------------------------------

namespace {

std::mutex& ThreadsGuard() {
    static std::mutex guard;
    return guard;
}
// Holds the live TJobRunnerThread objects; entries are added and removed only while ThreadsGuard
// is locked.
std::vector<TJobRunnerThread*>& Threads() {
    static std::vector<TJobRunnerThread*> threads;
    return threads;
}

}  // namespace

void TJobRunnerThread::WakeAll() {
    // Holding the guard keeps a destructor from removing a thread while it is being woken.
    const std::lock_guard lock(ThreadsGuard());
    for (TJobRunnerThread* t : Threads()) t->Wake();
}

TJobRunnerThread::TJobRunnerThread(std::string databasePath, TJobRunner::Options options, int pollMs)
    : path_(std::move(databasePath)), options_(std::move(options)), pollMs_(pollMs < 1 ? 1 : pollMs) {
    if (options_.host.empty()) options_.host = QSysInfo::machineHostName().toStdString();
    if (options_.pid == 0) options_.pid = static_cast<std::int64_t>(::getpid());
    // The id is fixed here, before the threads start, so the TJobRunner instances both threads
    // build share it and never draw their own.
    if (options_.id.empty()) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", QRandomGenerator::system()->generate());
        options_.id = options_.host + ":" + std::to_string(options_.pid) + ":" + suffix;
    }
    runner_ = std::thread([this] { Loop(); });
    beater_ = std::thread([this] { BeatLoop(); });
    const std::lock_guard lock(ThreadsGuard());
    Threads().push_back(this);
}

TJobRunnerThread::~TJobRunnerThread() {
    {
        const std::lock_guard lock(ThreadsGuard());
        // Unregistered first, so WakeAll can no longer reach this object while it shuts down.
        std::erase(Threads(), this);
    }
    {
        const std::lock_guard lock(mutex_);
        // stop_ is set under the mutex so neither thread's wait predicate misses it.
        stop_ = true;
    }
    wake_.notify_all();
    runner_.join();
    beater_.join();
    try {
        // The threads' own store connections are gone after the joins, so a fresh one removes the
        // heartbeat row.
        TReportCounterStore(path_).RemoveRunner(options_.id);
    } catch (const std::exception&) {
        // Its lease runs out; other runners then see it gone.
    }
}

void TJobRunnerThread::Wake() {
    {
        const std::lock_guard lock(mutex_);
        // woken_ keeps a Wake that arrives before the runner starts waiting from being lost.
        woken_ = true;
    }
    wake_.notify_all();
}

std::string TJobRunnerThread::LastError() const {
    const std::lock_guard lock(mutex_);
    return lastError_;
}

bool TJobRunnerThread::WaitFor(int ms) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_ || woken_; });
    // Clears the wake so the next wait sleeps again; returns false once stop is set, which ends
    // Loop.
    woken_ = false;
    return !stop_;
}

void TJobRunnerThread::BeatLoop() {
    // Beats three times per lease, e.g. every 20000 ms for a 60000 ms lease, and never more often
    // than every 10 ms.
    const int every = static_cast<int>(std::max<std::int64_t>(options_.leaseMs / 3, 10));
    std::optional<TReportCounterStore> store;
    TSystemClock clock;
    do {
        try {
            if (!store) store.emplace(path_);
            // Uses its own store connection, so the heartbeat goes on while Loop is busy in a long
            // run.
            TJobRunner(*store, clock, options_).Beat();
        } catch (const std::exception& e) {
            // After a failure the store is reopened on the next beat.
            store.reset();
            const std::lock_guard lock(mutex_);
            lastError_ = e.what();
        }
        std::unique_lock lock(mutex_);
        // Only stop_ ends this wait early; Wake does not shorten the heartbeat interval.
        if (wake_.wait_for(lock, std::chrono::milliseconds(every), [this] { return stop_; })) break;
    } while (true);
}

void TJobRunnerThread::Loop() {
    TSystemClock clock;
    std::optional<TReportCounterStore> store;
    std::optional<TJobRunner> runner;
    // 0 makes the first pass after each store opening run Recover at once.
    std::int64_t lastRecovery = 0;
    do {
        try {
            if (!store) {
                store.emplace(path_);
                runner.emplace(*store, clock, options_);
                runner->Beat();
                lastRecovery = 0;
            }
            const std::int64_t now = clock.Now().toMSecsSinceEpoch();
            // Later recoveries happen at most once per lease.
            if (now - lastRecovery >= options_.leaseMs) {
                runner->Recover();
                lastRecovery = now;
            }
            while (runner->RunOne()) {
                const std::lock_guard lock(mutex_);
                // Stop is checked between runs, so destruction waits only for the run in progress.
                if (stop_) break;
            }
        } catch (const std::exception& e) {
            // A store that refuses for a while: open it again on the next pass.
            runner.reset();
            store.reset();
            const std::lock_guard lock(mutex_);
            lastError_ = e.what();
        }
    } while (WaitFor(pollMs_));
}

}  // namespace kv::appserver
