#pragma once
// The work of one row of a conversion run: refuse an output size that the
// source's header already rules out, load the source with the reader that
// the picture loader keeps for its extension, draw it onto a white 24-bit
// bitmap, resize or copy it, name the output, create the sub-folder and save
// the JPEG. The same work runs on a source in memory (ConvertSource), for
// the fuzzer. Plain C++; the start button's handler takes the run's sources
// once (TRunSources), calls ConvertRow for every row in list order and shows
// RowProgress after each. Failures are the platform's exceptions (Exception
// and its classes); every object of a row is released when the row ends,
// also when it fails.

#include "core/app/convert/ResizeRules.h"
#include "core/app/naming/OutputName.h"
#include "core/platform/Classes.h"
#include "core/platform/Graphics.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// What a run reads from the options. The store folder, prefix, suffix and
// quality are taken once when the run starts; the resize values and the case
// and space options are the same for every row since a run takes no input.
struct TConversionSettings {
    std::string StoreFolder;     // text of the store-folder edit
    TResizeValues Resize;        // mode and its values
    TNamingMode NamingMode = nmTranslatePath;
    std::string Prefix = "Image"; // nmAutonumber only
    std::string Suffix;           // nmAutonumber only
    int CaseOption = ccNoChange;  // item index of the case list, -1 for none
    int SpaceOption = soNoChange; // item index of the blanks list, -1 for none
    int Quality = 90;             // JPEG quality, 60 to 100 from the track bar
};

// The source paths of one run in list order, and the file each one named
// when the run started, so that no output replaces a source that is still to
// be converted. The run itself only replaces files that are no such source,
// so what was taken at the start stays true for the whole run.
class TRunSources {
public:
    explicit TRunSources(std::vector<std::string> paths);
    int Count() const { return static_cast<int>(FPaths.size()); }
    const std::string& Path(int row) const { return FPaths[static_cast<std::size_t>(row)]; }
    // The first row from fromRow on whose source is the file that path names
    // now (by its path, a hard link or a symbolic link); -1 when none is.
    int RowOfSource(const std::string& path, int fromRow) const;

private:
    struct TFileId {
        dev_t Device;
        ino_t Inode;
    };
    std::vector<std::string> FPaths;
    std::vector<std::optional<TFileId>> FFiles; // none for a missing source
};

// Loads the picture at the stream's position with the reader (a graphic
// class of the picture loader) and draws it at (0, 0) onto a new white
// 24-bit bitmap of its size; the decoded picture is released before this
// returns. Errors of the reader propagate.
std::unique_ptr<TBitmap> LoadSourcePicture(TStream& source, const TGraphicClass& reader);
// The same for a file, with the class that the picture loader registered
// last for its extension.
std::unique_ptr<TBitmap> LoadSourcePicture(const std::string& path);

// The picture's size as the header of the source at the stream's position
// states it, read without decoding the image: by the header pass of the
// program's own readers, or from a JPEG file's frame header. None for
// another reader, or a header that its reader does not take (the load then
// says why). The position is kept; errors of the header pass propagate.
std::optional<TPixelSize> HeaderPictureSize(TStream& source, const TGraphicClass& reader);

// The size a picture of width x height is saved at: its own when the mode
// copies it, else NewSize. Raises EInvalidGraphic "Cannot resize image to %d
// x %d pixels." when the resampler cannot make that size, and the JPEG
// class's SJpegTooLarge when a side is above kMaxJpegSide (CheckJpegSize).
TPixelSize OutputSize(int width, int height, const TResizeValues& resize);

// Refuses by OutputSize what the source's header states, before anything is
// decoded; then LoadSourcePicture and the resize of the mode into a new
// bitmap: a copy that shares the pixels (rmNone, or exactly 100 %),
// otherwise the Mitchell filter of width 30 at OutputSize of the decoded
// picture, which is checked again.
std::unique_ptr<TBitmap> LoadAndResize(TStream& source, const TGraphicClass& reader, const TResizeValues& resize);
// The same for a file, with the class that the picture loader registered
// last for its extension.
std::unique_ptr<TBitmap> LoadAndResize(const std::string& path, const TResizeValues& resize);

// The bitmap as a JPEG file in memory, at the quality.
TPixelBuffer CompressRowJpeg(const TBitmap& bitmap, int quality);

// A row's work on a source in memory, with no file written: LoadAndResize,
// then CompressRowJpeg. A failed allocation is EOutOfMemory.
TPixelBuffer ConvertSource(TStream& source, const TGraphicClass& reader, const TResizeValues& resize,
                          int quality);

// The output file's path: store folder + "/" [+ sub-folder + "/"] + name +
// extension. One "/" is always inserted, so a store folder "/" gives "//".
std::string OutputPath(const std::string& storeFolder, const TOutputName& name, TNamingMode namingMode);

// Saves the bitmap of row rowIndex as a JPEG file at the quality. Refuses
// with EFCreateError "Cannot create file "%s". %s" when the path names the
// row's own source ("the output would replace its own source") or the
// source of a later row ("the output would replace the source of a later
// row"); otherwise writes through a temporary file renamed over the target,
// so a failure leaves no file half-written.
void SaveRowJpeg(const TBitmap& bitmap, int quality, const TRunSources& sources, int rowIndex,
                 const std::string& path);

// The whole row: the source of row rowIndex (0-based) becomes a JPEG file in
// the store folder; in nmGroupByPath the sub-folder is created first when it
// is missing (one level, and none when its name is empty). Answers the path
// written.
std::string ConvertRow(const TConversionSettings& settings, const TRunSources& sources, int rowIndex);

// The progress bar's percentage after row rowIndex of rowCount:
// (rowIndex + 1) / rowCount x 100 rounded to the nearest integer, ties to even.
int RowProgress(int rowIndex, int rowCount);
