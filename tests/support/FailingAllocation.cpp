/*
 * Replaces the global allocation operators with ones that count down allocationsBeforeFailure and
 * throw std::bad_alloc when it reaches zero. OutcomesOfFailedAllocations arms the counter with 0,
 * 1, 2 and so on before each run of the action, then records what came of the run. failureReached
 * tells whether a run got as far as the armed allocation.
 */
#include "tests/support/FailingAllocation.h"

#include "core/platform/Exceptions.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Allocations still to pass before the one that fails; -1 while none is to
// fail.
std::atomic<long> allocationsBeforeFailure{-1};
std::atomic<bool> failureReached{false};

void* Allocate(std::size_t size)
{
    const long left = allocationsBeforeFailure.load();
    // With n = 2, two allocations pass (2 to 1, then 1 to 0) and the third throws. It also disarms
    // the counter, so later allocations succeed.
    if (left == 0) {
        allocationsBeforeFailure = -1;
        failureReached = true;
        throw std::bad_alloc();
    }
    if (left > 0)
        allocationsBeforeFailure = left - 1;
    // malloc(0) may answer null, so asking for 1 byte keeps a zero-size new non-null.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t size) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

// Every form that pairs with malloc and free; the aligned forms stay the
// library's own and pair with each other.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
// Each non-aligned new comes from malloc, so each matching delete frees.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

std::vector<std::string> OutcomesOfFailedAllocations(const std::function<void()>& action)
{
    std::vector<std::string> outcomes;
    for (long n = 0;; ++n) {
        std::string outcome = "no error";
        failureReached = false;
        allocationsBeforeFailure = n;
        try {
            action();
        } catch (const Exception& e) {
            // The counter is disarmed before the outcome string is built, because building it
            // allocates.
            allocationsBeforeFailure = -1;
            outcome = std::string(e.ClassName()) + ": " + e.Message();
        } catch (const std::exception& e) {
            allocationsBeforeFailure = -1;
            outcome = e.what();
        }
        allocationsBeforeFailure = -1;
        // A run that never reached its armed allocation means the action makes fewer allocations
        // than n + 1, so the loop ends here.
        if (!failureReached)
            return outcomes;
        outcomes.push_back(outcome);
    }
}
