// When the runner first runs a submitted job, read from the request alone, so the
// answer is the same at submission, at a schema upgrade and in every runner.
//
// Moments are local wall-clock texts YYYYMMDDHHMMSS (as the schedule rules use
// them); text order is time order. The empty text means "at once": it sorts before
// every moment, so such jobs are due whatever the clock says.
#pragma once

#include <optional>
#include <string>

#include "kv/Schedule.h"
#include "kv/Variant.h"

namespace kv::appserver {

// Environment entries (from 1) the runner reads.
inline constexpr int kEnvProgramCode = 1;
inline constexpr int kEnvCompanyID = 4;
inline constexpr int kEnvUserID = 5;
inline constexpr int kEnvDbName = 6;
inline constexpr int kEnvJobKindLetter = 9;
inline constexpr int kEnvGenerationMode = 10;
inline constexpr int kEnvRunMoment = 11;
inline constexpr int kEnvRecipients = 12;
inline constexpr int kEnvOutputFlag = 13;
inline constexpr int kEnvExtName = 14;

// Generation modes of entry 10.
inline constexpr int kModeQueue = 0;
inline constexpr int kModeRealTime = 1;
inline constexpr int kModeTimed = 2;

struct JobPlan {
    std::string due;        // first run moment; "" at once
    bool periodic = false;  // the kind letter is lower case and the request carries a period
    // Set when the request cannot be run as it stands (unreadable period, no run in
    // its range, a set time that is no date): the job is kept and the runner fails
    // it with this reason, so the submitter is told instead of the job vanishing.
    std::string error;
};

JobPlan PlanJob(const Variant& request);

// Element k of a request or list, counted from its low bound; nullptr when missing.
const Variant* RequestItem(const Variant& request, int k);
// Environment entry i (from 1) as text; "" when missing or not a scalar text/number.
std::string EnvEntryText(const Variant& request, int i);
const Variant* EnvEntry(const Variant& request, int i);

// A date-time value (days since 1899-12-30) as a moment, rounded to the second;
// nullopt outside 0001..9999 or for a value that is no number.
std::optional<std::string> MomentOfDateValue(const Variant& value);

// The periodic arrays of a request (elements 3 and 4); nullopt with the reason.
std::optional<schedule::Period> PeriodOf(const Variant& request, std::string* why);

}  // namespace kv::appserver
