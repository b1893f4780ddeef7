/*
 * Drives one plug-in controller through a session and turns what happened into a SessionOutcome
 * and log lines. Run creates the controller and initializes it with the host parameters. Only when
 * Initialize returned 0 does it describe the program, show the form, apply the request and show it
 * modally, as the plan says. Exceptions from those steps are recorded, and FinishController then
 * runs for any created controller to let the form go, copy ResultCode and ResultData and delete
 * it. outcome_ and plan_ are shared with the event callback, so plan_ is set only for the length
 * of Run.
 */
#include "HostSession.h"

#include <QCoreApplication>
#include <QEvent>

#include <exception>
#include <stdexcept>

#include "HostRequest.h"

namespace kv::host {

namespace {

// Rounds of event processing a form gets to free itself; it needs one or two.
constexpr int kLetGoRounds = 50;

// Renders a variant through DebugString and escapes its control characters, so a logged value
// stays on one line.
std::string Text(const Variant& v) { return Printable(DebugString(v)); }

// Any exit code other than accepted or refused, kExitUsage included, reads as failed.
const char* OutcomeWord(int exitCode) {
    switch (exitCode) {
    case kExitAccepted: return "accepted";
    case kExitRefused: return "refused";
    default: return "failed";
    }
}

}  // namespace

std::string EventName(std::int32_t code) {
    switch (code) {
    case evFormCreated: return "FormCreated";
    case evFormShow: return "FormShow";
    case evFormHide: return "FormHide";
    case evFormDestroy: return "FormDestroy";
    case evSpare: return "Spare";
    // An unknown code gives an empty name, so its event log line ends after the number and a
    // space.
    default: return "";
    }
}

std::string Printable(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Bytes are taken unsigned so UTF-8 bytes above 0x7F pass through unchanged; only bytes
        // below 0x20 and 0x7F become escapes, e.g. byte 0x1B becomes \x1B.
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '\r') out += "\\r";
        else if (ch == '\n') out += "\\n";
        else if (ch == '\t') out += "\\t";
        else if (byte < 0x20 || byte == 0x7F) out += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
        else out += ch;
    }
    return out;
}

Variant HostParameters(const Identity& identity, std::int32_t hostWindow) {
    // Five elements in this order; the fifth, reserved slot is an empty string.
    return Variant::ArrayOf({identity.UserID.toStdString(), identity.CompanyID.toStdString(),
                             identity.DbName.toStdString(), hostWindow, ""});
}

bool LetFormGo(TDLLBaseController& controller) {
    // A widget scheduled with deleteLater is only destroyed when DeferredDelete events are
    // delivered, so these are flushed before the other events; the loop stops as soon as the form
    // is freed, or after kLetGoRounds rounds.
    for (int round = 0; round < kLetGoRounds && !controller.IsFormFreed(); ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return controller.IsFormFreed();
}

HostSession::HostSession(const PluginModule& module, Variant hostObject, const HostLog& log)
    : module_(module), hostObject_(std::move(hostObject)), log_(log) {}

SessionOutcome HostSession::Run(const Identity& identity, std::int32_t hostWindow, const SessionPlan& plan) {
    // Resetting lets one HostSession run more than once without carrying over events, errors or
    // results.
    outcome_ = SessionOutcome{};
    // plan_ points at the caller's plan only until Run returns; RecordEvent ignores the FormShown
    // hook once it is null.
    plan_ = &plan;
    ControllerPtr controller;
    try {
        controller = CreateController();
        InitializeController(*controller, identity, hostWindow);
        // A Status other than 0 means Initialize refused, so nothing is described, shown or
        // requested, yet the controller is still finished below.
        if (outcome_.Status == 0) {
            DescribeProgram(*controller);
            if (plan.Show == FormShowing::Briefly) ShowBriefly(*controller);
            if (plan.Request) {
                if (plan.BeforeRequest) plan.BeforeRequest(*controller);
                ApplyRequest(*controller, *plan.Request);
            }
            // The modal showing is skipped when the form already freed itself during the earlier
            // steps.
            if (plan.Show == FormShowing::Modal && !controller->IsFormFreed()) ShowModal(*controller);
        }
    } catch (const std::exception& e) {
        RecordError(e.what());
    } catch (...) {
        RecordError("unknown exception from the plug-in");
    }
    // A controller exists only if CreateController succeeded; it is finished even after an
    // exception, so results are read and the controller deleted, and an exception from finishing
    // is caught on its own.
    if (controller) {
        try {
            FinishController(std::move(controller));
        } catch (const std::exception& e) {
            RecordError(e.what());
        } catch (...) {
            RecordError("unknown exception from the plug-in");
        }
    }
    // E.g. Status 0, RequestResult 3 and no error give kExitRefused.
    SetExitCode();
    log_.Line("outcome: " + std::string(OutcomeWord(outcome_.ExitCode)) + " (exit " +
              std::to_string(outcome_.ExitCode) + ")");
    plan_ = nullptr;
    return outcome_;
}

HostSession::ControllerPtr HostSession::CreateController() {
    // The module's load error becomes the exception that Run records as the session's error.
    if (!module_.IsLoaded()) throw std::runtime_error(module_.Error());
    ControllerPtr controller(module_.CreateController());
    if (!controller) throw std::runtime_error("GetController gave no controller");
    controller->HostObject = hostObject_;
    // The callback captures this, so the controller must not outlive the session; FinishController
    // deletes it before Run returns.
    controller->OnEvent = [this](std::int32_t code, TDLLBaseController* sender) { RecordEvent(code, sender); };
    return controller;
}

void HostSession::InitializeController(TDLLBaseController& controller, const Identity& identity,
                                       std::int32_t hostWindow) {
    const Variant params = HostParameters(identity, hostWindow);
    log_.Line("Initialize " + Text(params));
    // Status is set only when Initialize returns; if it throws, Status stays empty and SetExitCode
    // reports failure.
    outcome_.Status = controller.Initialize(params);
    log_.Line("status: " + std::to_string(*outcome_.Status));
}

void HostSession::DescribeProgram(TDLLBaseController& controller) {
    log_.Line("version: " + Printable(controller.GetVersion()));
    Variant info;
    // GetInfo gives 0 when it filled info; any other value is logged as none, with that value.
    const std::int32_t found = controller.GetInfo(info);
    log_.Line("info: " + (found == 0 ? Text(info) : "none (" + std::to_string(found) + ")"));
}

void HostSession::ShowBriefly(TDLLBaseController& controller) {
    log_.Line("SetVisible True");
    controller.SetVisible(WordTrue);
    // The form may free itself while shown, so it is hidden again only if it still exists.
    if (!controller.IsFormFreed()) controller.SetVisible(WordFalse);
}

void HostSession::ApplyRequest(TDLLBaseController& controller, const Variant& request) {
    const Variant params = ApplyRequestParams(request);
    log_.Line("ApplyRequest " + Text(params));
    // Set only when ApplyRequest returns; a throw leaves it empty, which SetExitCode counts as 0
    // behind the recorded error.
    outcome_.RequestResult = controller.ApplyRequest(params);
    log_.Line("request: " + std::to_string(*outcome_.RequestResult));
}

void HostSession::ShowModal(TDLLBaseController& controller) {
    log_.Line("ShowFormModal");
    outcome_.ModalResult = controller.ShowFormModal();
    log_.Line("modal result: " + Text(*outcome_.ModalResult));
}

void HostSession::FinishController(ControllerPtr controller) {
    // A form that closed itself goes when events are processed; one still open
    // is closed by the host. The outcome is copied when the form goes.
    if (!LetFormGo(*controller)) {
        log_.Line("CloseForm");
        controller->CloseForm();
    }
    std::string events = "events:";
    for (const std::int32_t code : outcome_.Events) events += " " + std::to_string(code);
    log_.Line(events);
    outcome_.ResultCode = controller->ResultCode;
    outcome_.ResultData = controller->ResultData;
    log_.Line("ResultCode: " + std::to_string(outcome_.ResultCode));
    log_.Line("ResultData: " + Text(outcome_.ResultData));
    controller.reset();
}

void HostSession::RecordEvent(std::int32_t code, TDLLBaseController* sender) {
    outcome_.Events.push_back(code);
    log_.Line("event " + std::to_string(code) + " " + EventName(code));
    // Every event is recorded, but only a show event with a sender and a plan hook calls
    // FormShown.
    if (code != evFormShow || !plan_ || !plan_->FormShown || !sender) return;
    // Runs inside the plug-in's show handler: nothing may escape into it.
    try {
        plan_->FormShown(*sender);
    } catch (const std::exception& e) {
        log_.Line(std::string("host: ") + Printable(e.what()));
    } catch (...) {
        log_.Line("host: unknown exception while the form was shown");
    }
}

void HostSession::RecordError(const std::string& what) {
    // Only the first error is kept, e.g. one from a failed step rather than a later one from
    // FinishController; every error is logged.
    if (outcome_.Error.empty()) outcome_.Error = what;
    log_.Line("error: " + Printable(what));
}

void HostSession::SetExitCode() {
    // A missing Status means Initialize never returned, which fails the run like an error; a
    // missing RequestResult counts as 0.
    if (!outcome_.Error.empty() || !outcome_.Status) outcome_.ExitCode = kExitFailed;
    else if (*outcome_.Status != 0 || outcome_.RequestResult.value_or(0) != 0) outcome_.ExitCode = kExitRefused;
    else outcome_.ExitCode = kExitAccepted;
}

}  // namespace kv::host
