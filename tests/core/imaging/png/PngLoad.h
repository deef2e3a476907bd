#pragma once
// Loading the PNG files that tests build: a reader that records its progress
// notices, and the error a load raises.

#include "core/imaging/png/PngGraphic.h"
#include "core/platform/Classes.h"
#include "core/platform/Exceptions.h"
#include "tests/support/PngWriter.h"

#include <string>
#include <vector>

namespace pngload {

using pngwriter::Bytes;

struct TNotice {
    TProgressStage Stage;
    int Percent;
    bool Redraw;
    TRect Area;
    std::string Msg;
};

// A reader that records its progress notices.
struct TRecordingPNG {
    TPNGGraphic Graphic;
    std::vector<TNotice> Notices;
    TRecordingPNG()
    {
        Graphic.OnProgress = [this](TGraphic&, TProgressStage stage, std::uint8_t percent, bool redraw, const TRect& r,
                                    const std::string& msg) { Notices.push_back({stage, percent, redraw, r, msg}); };
    }
    void Load(const Bytes& file)
    {
        TMemoryStream stream(file);
        Graphic.LoadFromStream(stream);
    }
};

// The message of the EInvalidGraphic (or "EReadError: ...", "other: ...")
// that loading file into graphic raises; empty when it loads.
inline std::string LoadError(TPNGGraphic& graphic, const Bytes& file)
{
    TMemoryStream stream(file);
    try {
        graphic.LoadFromStream(stream);
    } catch (const EInvalidGraphic& e) {
        return e.Message();
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    return {};
}

inline std::string LoadError(const Bytes& file)
{
    TPNGGraphic graphic;
    return LoadError(graphic, file);
}

inline TPNGGraphic& Loaded(TPNGGraphic& graphic, const Bytes& file)
{
    TMemoryStream stream(file);
    graphic.LoadFromStream(stream);
    return graphic;
}

} // namespace pngload
