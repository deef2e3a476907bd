/*
 * Carries out one conversion row from file to JPEG. TRunSources records each source's device and
 * inode once, before any row runs. ConvertRow then takes a row's path, loads and resizes it with
 * LoadAndResize, builds the output name and sub-folder, and saves with SaveRowJpeg, which asks
 * TRunSources whether the target is a source still to be converted. LoadAndResize checks the size
 * the header states, decodes through LoadSourcePicture, checks the decoded size again, and copies
 * or resamples. ConvertSource runs the same steps on a stream in memory, and both entry points
 * turn std::bad_alloc into EOutOfMemory.
 */
#include "core/app/convert/ConversionRow.h"

#include "core/imaging/png/PngGraphic.h"
#include "core/imaging/png/VyGraexGraphic.h"
#include "core/imaging/resample/Resample.h"
#include "core/platform/Classes.h"
#include "core/platform/Exceptions.h"
#include "core/platform/Jpeg.h"
#include "core/platform/Picture.h"
#include "core/platform/SysUtils.h"

#include <algorithm>
#include <new>
#include <utility>
#include <sys/stat.h>

TRunSources::TRunSources(std::vector<std::string> paths) : FPaths(std::move(paths))
{
    // FFiles runs parallel to FPaths, so index i holds row i's file identity.
    FFiles.reserve(FPaths.size());
    for (const std::string& path : FPaths) {
        struct stat info {};
        // A source that cannot be stat'ed gets an empty entry, and RowOfSource then never matches
        // it.
        if (::stat(path.c_str(), &info) == 0)
            FFiles.push_back(TFileId{info.st_dev, info.st_ino});
        else
            FFiles.emplace_back();
    }
}

int TRunSources::RowOfSource(const std::string& path, int fromRow) const
{
    struct stat info {};
    // An output path that does not exist yet fails stat, so a new file can never replace a source.
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    // Rows before fromRow are skipped, and a negative fromRow starts at row 0.
    for (int row = std::max(fromRow, 0); row < Count(); ++row) {
        const auto& file = FFiles[static_cast<std::size_t>(row)];
        // Comparing device and inode finds hard links too, and stat follows symbolic links.
        if (file && file->Device == info.st_dev && file->Inode == info.st_ino)
            return row;
    }
    return -1;
}

std::unique_ptr<TBitmap> LoadSourcePicture(TStream& source, const TGraphicClass& reader)
{
    auto loaded = std::make_unique<TBitmap>();
    const std::unique_ptr<TGraphic> picture = reader.Create();
    // A PNG reader draws grey and palette rows onto white as it decodes
    // them, which gives the bitmap below at once.
    if (auto* png = dynamic_cast<TPNGGraphic*>(picture.get()))
        png->SetDrawOntoWhite(true);
    picture->LoadFromStream(source);
    // A 24-bit bitmap without a transparent colour draws onto a white bitmap
    // of its size byte for byte: take its pixels over instead of copying
    // them, so that the row holds one image, not two.
    const auto* decoded = dynamic_cast<const TBitmap*>(picture.get());
    if (decoded && decoded->PixelFormat() == pf24bit && !decoded->Transparent()) {
        loaded->Assign(*decoded);
        loaded->SetTransparentColor(clNone);
        return loaded;
    }
    // This is the path for every other format, or for a bitmap with a transparent colour.
    loaded->SetPixelFormat(pf24bit);
    loaded->SetWidth(picture->Width());
    loaded->SetHeight(picture->Height());
    loaded->Canvas().Draw(0, 0, *picture);
    return loaded; // the picture, and with it the decoded image, goes here
}

std::unique_ptr<TBitmap> LoadSourcePicture(const std::string& path)
{
    const TGraphicClass& reader = TPicture::ClassForFile(path);
    TFileStream source(path, fmOpenRead);
    return LoadSourcePicture(source, reader);
}

std::optional<TPixelSize> HeaderPictureSize(TStream& source, const TGraphicClass& reader)
{
    const std::int64_t start = source.Position();
    std::optional<TPixelSize> size;
    if (reader.InheritsFrom(TVyGraexGraphic::Class)) {
        const std::unique_ptr<TGraphic> graphic = reader.Create();
        auto& header = static_cast<TVyGraexGraphic&>(*graphic);
        // A header that FillImageProperties refuses leaves the size empty and skips the early
        // check.
        if (header.FillImageProperties(source, 0))
            size = TPixelSize{header.ImageProperties().Width, header.ImageProperties().Height};
    } else if (reader.InheritsFrom(TJPEGImage::Class)) {
        int width = 0, height = 0;
        TJPEGImage::ReadHeaderSize(source, width, height);
        size = TPixelSize{width, height};
    }
    source.SetPosition(start);
    return size;
}

TPixelSize OutputSize(int width, int height, const TResizeValues& resize)
{
    if (ResizeCopies(resize)) {
        // A copy keeps its size but is still held to the JPEG side limit.
        CheckJpegSize(width, height);
        return {width, height};
    }
    const TPixelSize size = NewSize(width, height, ResizeTargets(resize, width, height));
    CheckResizeSize(size.Width, size.Height);
    CheckJpegSize(size.Width, size.Height);
    return size;
}

std::unique_ptr<TBitmap> LoadAndResize(TStream& source, const TGraphicClass& reader, const TResizeValues& resize)
{
    // What the header promises is refused before anything is decoded.
    if (const std::optional<TPixelSize> header = HeaderPictureSize(source, reader))
        OutputSize(static_cast<int>(header->Width), static_cast<int>(header->Height), resize);
    const std::unique_ptr<TBitmap> loaded = LoadSourcePicture(source, reader);
    auto output = std::make_unique<TBitmap>();
    output->SetPixelFormat(pf24bit);
    // work, loaded and a copied output share one image.
    TBitmap work;
    work.SetPixelFormat(pf24bit);
    work.Assign(*loaded);
    // The size is computed again from the decoded picture, because the header may have stated no
    // size or a different one. It throws before any resampling.
    const TPixelSize size = OutputSize(work.Width(), work.Height(), resize);
    if (ResizeCopies(resize)) {
        output->Assign(work);
        return output;
    }
    ResampleBitmap(work, *output, static_cast<int>(size.Width), static_cast<int>(size.Height), MitchellFilter, 30.0f,
                   nullptr);
    return output;
}

std::unique_ptr<TBitmap> LoadAndResize(const std::string& path, const TResizeValues& resize)
{
    const TGraphicClass& reader = TPicture::ClassForFile(path);
    TFileStream source(path, fmOpenRead);
    return LoadAndResize(source, reader, resize);
}

std::string OutputPath(const std::string& storeFolder, const TOutputName& name, TNamingMode namingMode)
{
    // With "/out", sub-folder "a", base "pic" and ".jpg" this gives "/out/a/pic.jpg".
    if (namingMode == nmGroupByPath)
        return storeFolder + "/" + name.SubFolder + "/" + name.BaseName + name.JpegExt;
    return storeFolder + "/" + name.BaseName + name.JpegExt;
}

void SaveRowJpeg(const TBitmap& bitmap, int quality, const TRunSources& sources, int rowIndex,
                 const std::string& path)
{
    // The search starts at rowIndex, so sources of earlier, already converted rows may be
    // replaced. A match at rowIndex itself is the row's own source.
    if (const int row = sources.RowOfSource(path, rowIndex); row >= 0) {
        const std::string reason = row == rowIndex ? "the output would replace its own source"
                                                   : "the output would replace the source of a later row";
        throw EFCreateError(Format(SFCreateErrorEx, {path, reason}));
    }
    // The whole JPEG is built in memory first, so a failed compression writes nothing.
    const TPixelBuffer data = CompressRowJpeg(bitmap, quality);
    WriteFileReplacing(path, data.data(), data.size());
}

TPixelBuffer CompressRowJpeg(const TBitmap& bitmap, int quality)
{
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    jpeg.CompressionQuality = quality;
    return jpeg.Compress();
}

TPixelBuffer ConvertSource(TStream& source, const TGraphicClass& reader, const TResizeValues& resize, int quality)
{
    try {
        return CompressRowJpeg(*LoadAndResize(source, reader, resize), quality);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SOutOfMemory);
    }
}

std::string ConvertRow(const TConversionSettings& settings, const TRunSources& sources, int rowIndex)
{
    // Whichever allocation of the row fails, the run ends with the
    // platform's message, not the C++ library's.
    try {
        // rowIndex must lie in 0 to Count() − 1, because Path does not check it.
        const std::string& sourcePath = sources.Path(rowIndex);
        const std::unique_ptr<TBitmap> output = LoadAndResize(sourcePath, settings.Resize);
        const TOutputName name =
            MakeOutputName(sourcePath, rowIndex, sources.Count(), settings.NamingMode, settings.Prefix,
                           settings.Suffix, settings.CaseOption, settings.SpaceOption);
        // One level, and the result is not tested: a failure shows at the save.
        // An empty name would make the store folder itself.
        if (settings.NamingMode == nmGroupByPath && !name.SubFolder.empty()) {
            const std::string folder = settings.StoreFolder + "/" + name.SubFolder;
            if (!DirectoryExists(folder))
                ::mkdir(folder.c_str(), 0777);
        }
        const std::string path = OutputPath(settings.StoreFolder, name, settings.NamingMode);
        // This runs after the sub-folder step, so in nmGroupByPath the folder exists unless mkdir
        // failed.
        SaveRowJpeg(*output, settings.Quality, sources, rowIndex, path);
        return path;
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SOutOfMemory);
    }
}

int RowProgress(int rowIndex, int rowCount)
{
    // In integers: a quotient in floating point misses the exact halves
    // (23 / 40 x 100 comes out just below 57.5).
    const std::int64_t scaled = (std::int64_t{rowIndex} + 1) * 100;
    // rowCount must be positive, since zero would divide by zero.
    const std::int64_t quotient = scaled / rowCount;
    const std::int64_t twiceRest = 2 * (scaled % rowCount);
    // For row 22 of 40: scaled is 2300, quotient 57 and twiceRest 40, which equals rowCount; 57 is
    // odd, so the result is 58. For row 0 of 8: 100 / 8 = 12 with twiceRest 8, a tie; 12 is even,
    // so 12.5 stays 12.
    const bool up = twiceRest > rowCount || (twiceRest == rowCount && quotient % 2 != 0);
    return static_cast<int>(quotient + (up ? 1 : 0));
}
