#pragma once
// A test program that links FailingAllocation.cpp allocates through its own
// global operator new, which can be told to fail one allocation. That shows
// what code does when memory runs out, without asking for gigabytes.

#include <functional>
#include <string>
#include <vector>

// Runs action again and again: the first time its first allocation through
// operator new fails with std::bad_alloc, the second time its second, and so
// on, until a run reaches no failing allocation. Answers, for every run that
// reached one, what came out: "Class: message" of a platform exception,
// "std::bad_alloc" or another library exception's what(), or "no error" when
// the failure was swallowed.
std::vector<std::string> OutcomesOfFailedAllocations(const std::function<void()>& action);
