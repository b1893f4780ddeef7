// libFuzzer target for the payroll report's job-array reader (outside/servermodule),
// which reads what a host or a queued request hands the server module. The bytes
// are read as one CBOR value (kv/Wire.h) and given to the reader three ways: as
// the whole job, as a job's condition array, and as one condition of an
// otherwise sound job (the first byte picks which). Built with -DKV_FUZZ=ON
// (docs/fuzzing.md); run e.g. as jobarray_fuzz -max_len=4096.
//
// Whatever arrives, the reader either returns or raises its own EJobArrayError;
// any other exception, a crash or invalid UTF-8 in a text it returns is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "PayrollJob.h"
#include "kv/Utf8.h"
#include "kv/Wire.h"

namespace {

using kv::Variant;

Variant SoundConditions() {
    Variant c = Variant::Array(1, 10);
    c[4] = Variant::ArrayOf({1, "简要"});
    c[5] = "202610";
    c[6] = Variant::ArrayOf({3, "全月"});
    c[9] = Variant::ArrayOf({1, "公历 YYYYMMDD"});
    return c;
}

Variant JobWith(const Variant& conditions) {
    return Variant::ArrayOf({"J1", "A", "C01", "DS", "Payroll", conditions, 1, "R", "J10001", 9, true, "936"});
}

void CheckText(const std::string& text) {
    if (!kv::IsValidUtf8(text)) std::abort();
}

void Read(const Variant& job) {
    try {
        const kv::payroll::PayrollJob read = kv::payroll::ReadPayrollJob(job);
        for (const auto* filter : {&read.companies, &read.departments, &read.employees}) {
            CheckText(filter->begin);
            CheckText(filter->end);
            for (const std::string& key : filter->keys) CheckText(key);
        }
        for (const std::string& line : read.footer.lines) CheckText(line);
        for (const std::string& line : read.signOff.lines) CheckText(line);
        if (kv::payroll::FormatPrintDate(read.printDate, read.dateType).empty() && !read.printDate.empty()) std::abort();
    } catch (const kv::payroll::EJobArrayError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Variant value;
    try {
        value = kv::wire::DecodeVariant(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    } catch (const std::exception&) {
        return 0;  // not a value: the codec's own target covers refusals
    }
    switch (data[0] % 3) {
    case 0: Read(value); break;
    case 1: Read(JobWith(value)); break;
    default: {
        Variant conditions = SoundConditions();
        conditions[1 + (data[0] / 3) % 10] = value;
        Read(JobWith(conditions));
    }
    }
    return 0;
}
