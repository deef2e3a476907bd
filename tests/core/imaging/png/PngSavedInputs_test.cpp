// The fuzzer's saved inputs (fuzz/crashes), replayed through the reader:
// each must load or raise one of the platform's exceptions, nothing worse.

#include "core/imaging/png/PngGraphic.h"
#include "core/platform/Classes.h"
#include "core/platform/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

std::vector<std::string> SavedInputs()
{
    std::vector<std::string> names;
    const auto dir = std::filesystem::path(__FILE__).parent_path() / "../../../../fuzz/crashes";
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().lexically_normal().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SavedFuzzInput : public testing::TestWithParam<std::string> {};

TEST_P(SavedFuzzInput, LoadsOrRaises)
{
    TPNGGraphic graphic;
    try {
        graphic.LoadFromFile(GetParam());
    } catch (const Exception&) {
    }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, SavedFuzzInput, testing::ValuesIn(SavedInputs()), [](const auto& test) {
    std::string name = std::filesystem::path(test.param).stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

} // namespace
