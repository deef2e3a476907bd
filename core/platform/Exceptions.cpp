/*
 * Builds the platform's messages and the system's error texts. Format walks the format string once
 * and takes the arguments in order; SysErrorMessage turns an errno value into text.
 */
#include "core/platform/Exceptions.h"

#include <cstring>

std::string Format(const std::string& format, std::initializer_list<FormatArg> args)
{
    std::string out;
    out.reserve(format.size() + 32);
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // A lone '%' at the very end is copied as it is, so "100%" formats without taking an
        // argument.
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        const char kind = format[++i];
        if (kind == '%') {
            out += '%';
            continue;
        }
        if (next == args.end())
            throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
        // Arguments left over after the last directive are ignored; only a directive with no
        // argument left, or with one of the wrong kind, raises.
        if (kind == 's' && std::holds_alternative<std::string>(*next))
            out += std::get<std::string>(*next);
        else if (kind == 'd' && std::holds_alternative<std::int64_t>(*next))
            out += std::to_string(std::get<std::int64_t>(*next));
        else
            throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
        ++next;
    }
    return out;
}

std::string SysErrorMessage(int error)
{
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not be in buffer.
    return strerror_r(error, buffer, sizeof buffer);
}
