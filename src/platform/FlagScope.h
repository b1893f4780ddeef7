// A flag held true for the lifetime of a scope: the guard against re-entering a
// handler while it runs.
#pragma once

#include <utility>

namespace kv {

// Sets the flag and gives it back its old value at the end, however the scope is
// left (an exception included).
class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : FFlag(flag), FOld(std::exchange(flag, true)) {}
    ~TFlagScope() { FFlag = FOld; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
    bool FOld;
};

}  // namespace kv
