// The machine's registry, read-only, from a text file in the registry editor's
// export format:
//
//     Windows Registry Editor Version 5.00
//
//     [HKEY_LOCAL_MACHINE\Software\KVN\Vornik]
//     "ClientPath"="/opt/kvn/client/"
//     "Retries"=dword:00000003
//     @="default value"
//
// The file's path comes from KVN_REGISTRY, default /etc/kvn/registry.reg. Key paths
// and value names match without regard to case; "HKLM", "HKCR", "HKCU", "HKU" and
// "HKCC" stand for their long root names. The reader never throws: a file without
// the export header is refused, a malformed line is skipped and remembered.
//
// Values come out as the registry editor's import would leave them: "REGEDIT4"
// files hold hex(1)/hex(2) text in their own single-byte text, version 5.00 files
// in UTF-16LE; unquoted data may be followed by a ';' comment; lines may end in
// CR, LF or CRLF; "Name"=- deletes a value and [-Key] a key with everything below
// it, both as far as the file has written them so far; a hex list continues on the
// next non-blank, non-comment line only after ",". Deliberately unlike the
// editor: escapes other than \ and " are kept as written, and blank lines before
// the header are allowed. The Windows 3.1 "REGEDIT" format is not read.
// Parsing takes time in proportion to the file's size.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class RegistryFile {
public:
    // $KVN_REGISTRY when set and not empty, else /etc/kvn/registry.reg.
    static std::string DefaultPath();

    // Reads and parses a file. False, with the reason in *error, when the file
    // cannot be read, is not a regular file, is larger than 16 MiB or is not a
    // registry export; `out` is then empty.
    static bool Load(const std::string& path, RegistryFile& out, std::string* error = nullptr);
    // The same from the file's bytes: UTF-8 (with or without BOM) or UTF-16 with BOM.
    static bool LoadFromText(std::string_view bytes, RegistryFile& out, std::string* error = nullptr);

    // The parsed file at `path`, shared between callers and read again only when
    // the file has changed (another file, size, modification or change time; a
    // file changed within the last tenth of a second is read on each call, since
    // file times advance in steps and a quick rewrite could keep them).
    // nullptr, with the reason in *error, when Load would fail. Thread-safe.
    static std::shared_ptr<const RegistryFile> Shared(const std::string& path, std::string* error = nullptr);

    // True for a key written in the file and for every key above one (as
    // [HKLM\Software\KVN\Vornik] also makes HKLM\Software\KVN exist).
    bool HasKey(const std::string& key) const;
    // A string value as stored (escapes resolved; hex(1)/hex(2) values decoded), a
    // dword value as its unsigned decimal text. nullopt when the key or value is
    // missing or the value is binary. Name "" reads the key's default value (@).
    std::optional<std::string> ReadString(const std::string& key, const std::string& name) const;
    // A dword value; nullopt for a missing or non-dword value.
    std::optional<std::int32_t> ReadDword(const std::string& key, const std::string& name) const;
    // The key's value names in file order as written ("" for the default value).
    std::vector<std::string> ValueNames(const std::string& key) const;

    // 1-based line numbers of the lines that were skipped as malformed.
    const std::vector<int>& SkippedLines() const { return skipped_; }

    // A key path in the form used for lookups: long root name, single separators,
    // no trailing separator, ASCII lower case.
    static std::string NormalizeKey(std::string_view key);

    enum class ValueKind { String, Dword, Binary };
    struct Value {
        std::string name;   // as written
        ValueKind kind = ValueKind::String;
        std::string text;   // String
        std::uint32_t dword = 0;
    };

private:
    struct Key {
        std::vector<std::optional<Value>> values;               // file order; empty once deleted
        std::unordered_map<std::string, std::size_t> index;  // lower-case name -> live slot
    };

    const Value* Find(const std::string& key, const std::string& name) const;
    void EraseKeyTree(const std::string& key);

    std::map<std::string, Key> keys_;  // by NormalizeKey
    std::vector<int> skipped_;
};

// Reads one string value from the registry file at RegistryFile::DefaultPath()
// (through RegistryFile::Shared, so a changed file is seen at the next call).
// nullopt when the file, key or value is missing.
std::optional<std::string> ReadRegistryString(const std::string& key, const std::string& name);

}  // namespace kv
