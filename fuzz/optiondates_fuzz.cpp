// libFuzzer entry for the date and year-month texts typed into date inputs: the
// first byte picks the date type and separator, the rest is the text. A text is
// either refused or gives a stored value that is valid and, shown in the date
// type again, reads back the same.
#include "forms/OptionDates.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "runtime/LibStrs.h"

namespace {

// Digits as separators would make the shown dates ambiguous; ";" is a character
// the edit mask has to escape.
const char* const kSeparators[] = {"/", ".", "-", "", ";", " "};

int YearOf(const QString& stored) { return stored.left(4).toInt(); }

// A Minguo year before 1912 has no display of its own (it would be negative).
bool Displayable(int kind, int year) { return !(kind == 4 || kind == 5) || year >= 1912; }

void CheckDate(const QString& text, const kv::TDateStyle& style) {
    const auto stored = kv::ToStoredDate(text, style);
    if (!stored || stored->isEmpty()) return;
    if (stored->size() != 8 || !kv::IsValidStorageDate(*stored)) std::abort();
    if (Displayable(style.Kind, YearOf(*stored)) &&
        kv::ToStoredDate(kv::StoredDateText(*stored, style), style) != stored)
        std::abort();
}

void CheckYearMonth(const QString& text, const kv::TDateStyle& style) {
    const auto stored = kv::ToStoredYearMonth(text, style);
    if (!stored || stored->isEmpty()) return;
    if (stored->size() != 6 || !kv::IsValidStorageDate(*stored + QStringLiteral("01"))) std::abort();
    if (Displayable(style.Kind, YearOf(*stored)) &&
        kv::ToStoredYearMonth(kv::StoredYearMonthText(*stored, style), style) != stored)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t pick = data[0];
    const kv::TDateStyle style{pick % 7, QString::fromLatin1(kSeparators[(pick / 7) % 6])};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    CheckDate(text, style);
    CheckYearMonth(text, style);
    return 0;
}
