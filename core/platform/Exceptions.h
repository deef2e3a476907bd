#pragma once
// The platform's exception classes. Every failure of the program is one of
// these; the application's exception handler shows Message() in an error box.

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <variant>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }
    // The class's name as the platform reports it ("EInvalidGraphic").
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string FMessage;
};

#define QUILLON_EXCEPTION_CLASS(Name, Base)                                  \
    class Name : public Base {                                               \
    public:                                                                  \
        using Base::Base;                                                    \
        const char* ClassName() const noexcept override { return #Name; }    \
    }

// A silent exception: the exception handler shows nothing for it.
QUILLON_EXCEPTION_CLASS(EAbort, Exception);
QUILLON_EXCEPTION_CLASS(EOutOfMemory, Exception);
QUILLON_EXCEPTION_CLASS(EListError, Exception);
QUILLON_EXCEPTION_CLASS(EConvertError, Exception);
QUILLON_EXCEPTION_CLASS(EInvalidGraphic, Exception);
QUILLON_EXCEPTION_CLASS(EInvalidGraphicOperation, Exception);
QUILLON_EXCEPTION_CLASS(EStreamError, Exception);
QUILLON_EXCEPTION_CLASS(EReadError, EStreamError);
QUILLON_EXCEPTION_CLASS(EFOpenError, EStreamError);
QUILLON_EXCEPTION_CLASS(EFCreateError, EStreamError);
QUILLON_EXCEPTION_CLASS(EInOutError, Exception);

// The platform's message texts.
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SOutOfMemory = "Out of memory";
inline constexpr const char* SFOpenErrorEx = "Cannot open file \"%s\". %s";
inline constexpr const char* SFCreateErrorEx = "Cannot create file \"%s\". %s";
inline constexpr const char* SUnknownExtension = "Unknown picture file extension (.%s)";

// One argument of Format: "%s" takes a string, "%d" an integer.
using FormatArg = std::variant<std::string, std::int64_t>;

// The platform's message formatting: each "%s" or "%d" takes the next
// argument in order, "%%" is a percent sign. A directive without an argument,
// or of the wrong kind, raises EConvertError.
std::string Format(const std::string& format, std::initializer_list<FormatArg> args);

// The system's text for an errno value ("No such file or directory").
std::string SysErrorMessage(int error);
