/*
 * Works out a job's first run moment from the request variant alone. PlanJob reads the kind letter
 * and generation mode from the environment array (request element 0). It reads the period from
 * element 3 and the start moment from entry 11 through the item and entry helpers. Date values
 * become moment texts through the civil-date conversions, with days counted on the 1970-01-01
 * scale and shifted from the date-value epoch. Each failure is returned as JobPlan::error, not
 * thrown.
 */
#include "JobPlan.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace kv::appserver {
namespace {

bool IsLowerLetter(const std::string& s) {
    return s.size() == 1 && std::islower(static_cast<unsigned char>(s[0]));
}

// Days from 1899-12-30 to a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Returns 0 for 1970-01-01 (era 4, doe 135080, 584388 + 135080 - 719468 = 0). January and
    // February count as the end of the previous year, so a leap day falls at the end of its year.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    // This is the inverse of DaysFromCivil. The shift moves day 0 from 1970-01-01 to 0000-03-01 so
    // eras and years start after any leap day.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

}  // namespace

const Variant* RequestItem(const Variant& request, int k) {
    if (!request.IsArray() || request.DimCount() != 1) return nullptr;
    // k is an offset from the low bound. Only running past the high bound is caught.
    const int i = request.LowBound() + k;
    if (i > request.HighBound()) return nullptr;
    return &request[i];
}

const Variant* EnvEntry(const Variant& request, int i) {
    const Variant* env = RequestItem(request, 0);
    // i is checked against the environment array's own bounds as an absolute index, not as an
    // offset.
    if (!env || !env->IsArray() || env->DimCount() != 1 || i < env->LowBound() || i > env->HighBound()) return nullptr;
    const Variant& v = (*env)[i];
    if (v.IsArray() || v.Type() == VarType::Dispatch) return nullptr;
    return &v;
}

std::string EnvEntryText(const Variant& request, int i) {
    const Variant* v = EnvEntry(request, i);
    if (!v) return {};
    try {
        return v->ToString();
    } catch (const std::exception&) {
        // A value that cannot be made into text reads as "".
        return {};
    }
}

std::optional<std::string> MomentOfDateValue(const Variant& value) {
    if (value.Type() != VarType::Date && value.Type() != VarType::Double && value.Type() != VarType::Int)
        return std::nullopt;
    const double days = value.ToDouble();
    // 0001-01-01 .. 9999-12-31 in days from 1899-12-30.
    if (!std::isfinite(days) || days < -693593.0 || days >= 2958466.0) return std::nullopt;
    long long seconds = std::llround(days * 86400.0);
    // Floor division keeps the time of day non-negative. Example: 1.75 days gives 151200 s, whole
    // 1 and rest 64800, which is "18991231180000". For -0.25, whole is -1 and rest is 64800.
    long long whole = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    long long rest = seconds - whole * 86400;
    long long y;
    unsigned m, d;
    CivilFromDays(whole + DaysFromCivil(1899, 12, 30), y, m, d);
    // Rounding to the second can push a value just under the upper bound into year 10000, and that
    // is refused here.
    if (y < 1 || y > 9999) return std::nullopt;
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02u%02u%02d%02d%02d", static_cast<int>(y), m % 100, d % 100,
                  static_cast<int>(rest / 3600 % 24), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return std::string(text);
}

std::optional<schedule::Period> PeriodOf(const Variant& request, std::string* why) {
    const Variant* period = RequestItem(request, 3);
    if (!period) {
        if (why) *why = "the periodic job carries no period array";
        return std::nullopt;
    }
    std::string reason;
    auto p = schedule::ReadPeriod(*period, &reason);
    if (!p && why) *why = "the period cannot be read: " + reason;
    return p;
}

JobPlan PlanJob(const Variant& request) {
    JobPlan plan;
    const std::string kind = EnvEntryText(request, kEnvJobKindLetter);
    // Only a single lower-case letter makes a job periodic.
    plan.periodic = IsLowerLetter(kind);
    if (plan.periodic) {
        std::string why;
        const auto period = PeriodOf(request, &why);
        if (!period) {
            plan.error = why;
            return plan;
        }
        std::string submitted;
        if (period->recurrence.kind == schedule::RecurrenceKind::Hours) {
            // Hourly jobs start at the moment the dialog wrote into entry 11.
            const Variant* at = EnvEntry(request, kEnvRunMoment);
            const auto moment = at ? MomentOfDateValue(*at) : std::nullopt;
            if (!moment) {
                plan.error = "the hourly job's start moment (environment entry 11) is no date and time";
                return plan;
            }
            submitted = *moment;
        }
        // Only hourly jobs pass a start moment. Every other recurrence asks NextRuns with "" as
        // the start.
        const auto runs = schedule::NextRuns(*period, 1, submitted, &why);
        if (runs.empty()) {
            plan.error = "the schedule has no run: " + why;
            return plan;
        }
        plan.due = runs.front().Moment();
        return plan;
    }
    const Variant* modeEntry = EnvEntry(request, kEnvGenerationMode);
    int mode = kModeQueue;
    try {
        // A missing or unreadable mode falls back to the queue mode.
        if (modeEntry) mode = modeEntry->ToInt();
    } catch (const std::exception&) {
        mode = kModeQueue;
    }
    if (mode == kModeTimed) {
        const Variant* at = EnvEntry(request, kEnvRunMoment);
        const auto moment = at ? MomentOfDateValue(*at) : std::nullopt;
        if (!moment) {
            plan.error = "the set time (environment entry 11) is no date and time";
            return plan;
        }
        plan.due = *moment;
    }
    // The queue and real-time modes leave due as "", so the job runs at once.
    return plan;
}

}  // namespace kv::appserver
