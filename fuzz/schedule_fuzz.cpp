// libFuzzer target for the rules of periodic jobs (kv/Schedule.h): the period and
// dynamic-field arrays of a request, as the application server receives them, read
// and run. Built with -DKV_FUZZ=ON (docs/fuzzing.md); run e.g. as
// schedule_fuzz -max_len=1024.
//
// First byte even: the rest is one wire-encoded value, [period, dynamic fields,
// option values, moment] when it is such an array. Odd: the rest is lines of text
// put into the arrays' places the way the dialog fills them, which reaches the
// calendar arithmetic far more often than random values do.
//
// Whatever the input: no crash, every refusal has a reason, at most the runs asked
// for, in strictly increasing order, on valid days within the range, and a failed
// application leaves no values behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kv/Schedule.h"
#include "kv/Wire.h"

namespace {

using namespace kv;
using namespace kv::schedule;

void Check(bool ok) {
    if (!ok)
        std::abort();
}

bool IsDay(const std::string& s) {
    if (s.size() != 8)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

void RunAll(const Variant& periodArray, const Variant& dynamicArray, const Variant& values,
            const std::string& moment) {
    std::string why;
    const auto period = ReadPeriod(periodArray, &why);
    Check(period.has_value() || !why.empty());

    std::string fieldsWhy;
    const auto fields = ReadDynamicFields(dynamicArray, &fieldsWhy);
    Check(fields.has_value() || !fieldsWhy.empty());
    if (fields)
        for (const DynamicField& f : *fields)
            Check(ReadDynamicField(FormatDynamicField(f)) == f);

    if (period) {
        std::string runsWhy;
        const std::vector<Run> runs = NextRuns(*period, 5, moment, &runsWhy);
        Check(runs.size() <= 5);
        Check(!runs.empty() || !runsWhy.empty());
        if (period->range.end == RangeEnd::AfterRuns)
            Check(static_cast<int>(runs.size()) <= period->range.runs);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            Check(IsDay(runs[i].day) && runs[i].Moment().size() == 14);
            if (period->range.end == RangeEnd::OnDay)
                Check(runs[i].day <= period->range.endDay);
            if (i > 0)
                Check(runs[i - 1].Moment() < runs[i].Moment());
            if (i + 1 < runs.size()) {
                const auto next = RunAfter(*period, runs[i]);
                Check(next && *next == runs[i + 1]);
            }
        }
        if (!runs.empty() && period->recurrence.kind != RecurrenceKind::Hours)
            Check(runs[0].day == FirstRunDay(period->range.start, period->recurrence));
        for (const Run& run : runs) {
            std::string applyWhy;
            const Variant before = values;
            const auto applied = ApplyDynamicDates(values, dynamicArray, run.day, &applyWhy);
            Check(applied.has_value() || !applyWhy.empty());
            Check(values == before);
            Check(DynamicValuesForRun(values, dynamicArray, run.day).has_value() == applied.has_value());
            if (applied && values.IsArray())
                Check(applied->ElementCount() == values.ElementCount());
        }
    }
    // Outside a period too: the server applies the fields to whatever day it runs.
    std::string applyWhy;
    const auto applied = ApplyDynamicDates(values, dynamicArray, moment.substr(0, 8), &applyWhy);
    Check(applied.has_value() || !applyWhy.empty());
}

void FuzzWire(std::string_view bytes) {
    Variant v;
    try {
        v = wire::DecodeVariant(bytes, wire::DecodeLimits{16, 4096});
    } catch (const wire::EWireError&) {
        return;
    }
    if (v.IsArray() && v.DimCount() == 1 && v.LowBound() <= 0 && v.HighBound() >= 2) {
        const std::string moment = v.HighBound() >= 3 && v[3].IsText() ? v[3].ToString() : "20240517083000";
        RunAll(v[0], v[1], v[2], moment);
    } else {
        RunAll(v, v, v, "20240517083000");
    }
}

std::vector<std::string> Lines(std::string_view bytes) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= bytes.size()) {
        const std::size_t at = bytes.find('\n', from);
        const std::size_t end = at == std::string_view::npos ? bytes.size() : at;
        std::string line(bytes.substr(from, end - from));
        for (char& c : line)
            if (c == ';')
                c = '\x03';  // records are written with ';' for their separator
        out.push_back(std::move(line));
        if (at == std::string_view::npos)
            break;
        from = at + 1;
    }
    return out;
}

// Lines: time, kind, p1..p4, start, end kind, end parameter, moment, records...
void FuzzLines(std::string_view bytes) {
    std::vector<std::string> l = Lines(bytes);
    if (l.size() < 10)
        l.resize(10);
    Variant recurrence;
    const std::string& kind = l[1];
    if (kind == "0" || kind == "3")
        recurrence = Variant::ArrayOf({Variant(kind), Variant(l[2])});
    else if (kind == "1")
        recurrence = Variant::ArrayOf({Variant(kind), Variant::ArrayOf({Variant(l[2]), Variant(l[3])})});
    else
        recurrence = Variant::ArrayOf(
            {Variant(kind), Variant::ArrayOf({Variant(l[2]), Variant(l[3]), Variant(l[4]), Variant(l[5])})});
    const Variant range = l[8].empty() ? Variant::ArrayOf({Variant(l[6]), Variant(l[7])})
                                       : Variant::ArrayOf({Variant(l[6]), Variant(l[7]), Variant(l[8])});
    const Variant period = Variant::ArrayOf({"Y", Variant(l[0]), recurrence, range});

    const int records = static_cast<int>(l.size()) - 10;
    Variant dynamic = Variant::Array(0, records);
    dynamic[0] = Variant(records);
    for (int i = 0; i < records; ++i)
        dynamic[i + 1] = Variant(l[static_cast<std::size_t>(10 + i)]);

    const Variant values = Variant::ArrayOf(
        {Variant(), "20200101", Variant::ArrayOf({"\x04", "20200101", "20201231"}), "202001",
         Variant::ArrayOf({"\x05", "a", "b"}), Variant::Bytes("20200101")});
    RunAll(period, dynamic, values, l[9]);

    // The shift itself on the same texts.
    const std::string shifted = ShiftDynamicDate(l[6], l[2], l[3], l[4], l[5]);
    Check(shifted.empty() || shifted.size() == 6 || IsDay(shifted));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        FuzzWire(bytes);
    else
        FuzzLines(bytes);
    return 0;
}
