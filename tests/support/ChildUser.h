#pragma once
// Test bodies that run in a child process, as another user where the test
// needs one: permissions do not bind root, and the tests run as root on CI.
// A body reports through its exit code (0 for success): assertions made in
// the child do not reach the test.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

inline constexpr uid_t NobodyUid = 65534;
// The exit code of a child that could not take the user it was given.
inline constexpr int CannotChangeUser = 125;
// The exit code of a child whose body threw.
inline constexpr int BodyThrew = 124;

// Runs Body in a forked child and answers its exit code; -1 when the child
// did not exit by itself. With User, the child first gives up root for that
// user id (as its group id too, with no further groups). The child always
// ends with _exit, also when Body throws: it must never run on in the test
// program's own code.
inline int RunInChild(const std::function<int()>& body, std::optional<uid_t> user = std::nullopt)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0))
            ::_exit(CannotChangeUser);
        int code = BodyThrew;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs Body in a child as the unprivileged user nobody when this process is
// root, as this user otherwise, so that file permissions bind it.
inline int RunUnprivileged(const std::function<int()>& body)
{
    return RunInChild(body, ::geteuid() == 0 ? std::optional<uid_t>(NobodyUid) : std::nullopt);
}
