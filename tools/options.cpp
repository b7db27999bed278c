#include "tools/options.h"

namespace razori::tool {
namespace {

// The option `arg` names, with its value when it is given as "--name=value".
const Option* Match(const std::vector<Option>& options, const std::string& arg,
                    std::optional<std::string>* inlineValue) {
    for (const Option& o : options) {
        for (const char* name : {o.name, o.alias}) {
            if (!name) continue;
            const std::string n = name;
            if (arg == n) return &o;
            // `--type=1506` yields `1506`, and `--type=` an empty value that still counts as
            // given. Flags are left out, so `--json=1` is reported as unknown.
            if (!o.flag && arg.compare(0, n.size() + 1, n + "=") == 0) {
                *inlineValue = arg.substr(n.size() + 1);
                return &o;
            }
        }
    }
    return nullptr;
}

}  // namespace

Option Flag(const char* name, bool* on) {
    return {name, nullptr,
            [on](const std::string&, std::string*) {
                *on = true;
                return true;
            },
            true};
}

Option Text(const char* name, std::optional<std::string>* value) {
    return {name, nullptr, [value](const std::string& v, std::string*) {
                *value = v;
                return true;
            }};
}

Option Checked(const char* name, std::function<bool(const std::string&)> accept, std::string hint) {
    return {name, nullptr,
            [name, accept = std::move(accept), hint = std::move(hint)](const std::string& value,
                                                                       std::string* error) {
                if (accept(value)) return true;
                *error = "invalid " + std::string(name) + " '" + value + "' (" + hint + ")";
                return false;
            }};
}

Option FileTypeOption(host::FileType* type, bool embedded) {
    std::string names;
    for (const host::FileTypeName& n : host::kFileTypeNames) {
        if (n.type == host::FileType::Embedded && !embedded) continue;
        names += names.empty() ? n.name : std::string(", ") + n.name;
    }
    return Checked(
        "--type",
        [type, embedded](const std::string& value) {
            host::FileType parsed{};
            if (!host::ParseFileType(value, &parsed)) return false;
            if (parsed == host::FileType::Embedded && !embedded) return false;
            *type = parsed;
            return true;
        },
        names);
}

bool ParseWhole(const std::string& text, uint64_t low, uint64_t high, uint64_t* out) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<uint64_t>(c - '0');
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    if (v < low || v > high) return false;
    *out = v;
    return true;
}

bool ParseByteSize(const std::string& text, uint64_t* bytes) {
    struct Unit {
        char letter;
        int shift;
    };
    static constexpr Unit kUnits[] = {{'k', 10}, {'m', 20}, {'g', 30}};
    std::string digits = text;
    int shift = 0;
    if (!digits.empty()) {
        const char last = static_cast<char>(digits.back() | 0x20);  // lower case
        for (const Unit& u : kUnits) {
            if (last != u.letter) continue;
            shift = u.shift;
            digits.pop_back();
        }
    }
    uint64_t v = 0;
    if (!ParseWhole(digits, 0, UINT64_MAX >> shift, &v)) return false;
    *bytes = v << shift;
    return true;
}

bool ParseArguments(const std::vector<std::string>& args, const std::vector<Option>& options,
                    const std::string& command, std::vector<std::string>* positional,
                    std::string* error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == kEndOfOptions) {
            // A file may be named like an option: after "--" it is a file.
            positional->insert(positional->end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                               args.end());
            return true;
        }
        std::optional<std::string> value;
        const Option* option = Match(options, arg, &value);
        if (!option) {
            if (arg.size() > 1 && arg[0] == '-') {
                *error = "unknown option '" + arg + "' (see razori " + command + " --help)";
                return false;
            }
            positional->push_back(arg);
            continue;
        }
        if (!option->flag && !value) {
            if (i + 1 >= args.size()) {
                *error = "option " + arg + " needs a value";
                return false;
            }
            value = args[++i];
        }
        if (!option->take(value.value_or(std::string()), error)) return false;
    }
    return true;
}

}  // namespace razori::tool
