/*
 * Registers a bitmap-derived graphic class with its factory, copies its image properties when
 * assigned from one of its own kind, and answers every stream probe with false;
 * FillImageProperties resets properties to defaults with gamma 1 and reports failure.
 */
#include "core/imaging/png/VyGraexGraphic.h"

namespace {
std::unique_ptr<TGraphic> CreateVyGraexGraphic() { return std::make_unique<TVyGraexGraphic>(); }
} // namespace

const TGraphicClass TVyGraexGraphic::Class{"TVyGraexGraphic", &TBitmap::Class, &CreateVyGraexGraphic};

TVyGraexGraphic::TVyGraexGraphic() : FConverter(std::make_unique<TColorManager>()) {}

void TVyGraexGraphic::Assign(const TGraphic& source)
{
    // Only a source of this same type has properties to copy; any other source leaves FProperties
    // unchanged.
    if (const auto* reader = dynamic_cast<const TVyGraexGraphic*>(&source))
        FProperties = reader->FProperties;
    TBitmap::Assign(source);
}

bool TVyGraexGraphic::CanLoadStream(TStream&)
{
    return false;
}

bool TVyGraexGraphic::CanLoadFileWith(const std::string& fileName, bool (*canLoadStream)(TStream&))
{
    // Opens the file for reading and lets the given stream test decide.
    TFileStream stream(fileName, fmOpenRead);
    return canLoadStream(stream);
}

bool TVyGraexGraphic::FillImageProperties(TStream&, int)
{
    FProperties = TImageProperties{};
    FProperties.Gamma = 1.0f;
    return false;
}
