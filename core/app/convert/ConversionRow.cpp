#include "core/app/convert/ConversionRow.h"

#include "core/imaging/resample/Resample.h"
#include "core/platform/Exceptions.h"
#include "core/platform/Jpeg.h"
#include "core/platform/Picture.h"

#include <cmath>
#include <sys/stat.h>

namespace {

bool DirectoryExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether both paths name one existing file (a hard link or a symbolic link
// to it included).
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat infoA {}, infoB {};
    return ::stat(a.c_str(), &infoA) == 0 && ::stat(b.c_str(), &infoB) == 0 && infoA.st_dev == infoB.st_dev &&
           infoA.st_ino == infoB.st_ino;
}

} // namespace

std::unique_ptr<TBitmap> LoadSourcePicture(const std::string& path)
{
    auto loaded = std::make_unique<TBitmap>();
    TPicture picture;
    picture.LoadFromFile(path);
    // A 24-bit bitmap without a transparent colour draws onto a white bitmap
    // of its size byte for byte: take its pixels over instead of copying
    // them, so that the row holds one image, not two.
    const auto* decoded = dynamic_cast<const TBitmap*>(picture.Graphic());
    if (decoded && decoded->PixelFormat() == pf24bit && !decoded->Transparent()) {
        loaded->Assign(*decoded);
        loaded->SetTransparentColor(clNone);
        return loaded;
    }
    loaded->SetPixelFormat(pf24bit);
    loaded->SetWidth(picture.Width());
    loaded->SetHeight(picture.Height());
    loaded->Canvas().Draw(0, 0, *picture.Graphic());
    return loaded; // the picture, and with it the decoded image, goes here
}

std::unique_ptr<TBitmap> LoadAndResize(const std::string& path, const TResizeValues& resize)
{
    const std::unique_ptr<TBitmap> loaded = LoadSourcePicture(path);
    auto output = std::make_unique<TBitmap>();
    output->SetPixelFormat(pf24bit);
    // work, loaded and a copied output share one image.
    TBitmap work;
    work.SetPixelFormat(pf24bit);
    work.Assign(*loaded);
    if (ResizeCopies(resize)) {
        output->Assign(work);
        return output;
    }
    const TPixelSize size = NewSize(work.Width(), work.Height(), ResizeTargets(resize, work.Width(), work.Height()));
    CheckResizeSize(size.Width, size.Height);
    ResampleBitmap(work, *output, static_cast<int>(size.Width), static_cast<int>(size.Height), MitchellFilter, 30.0f,
                   nullptr);
    return output;
}

std::string OutputPath(const std::string& storeFolder, const TOutputName& name, TNamingMode namingMode)
{
    if (namingMode == nmGroupByPath)
        return storeFolder + "/" + name.SubFolder + "/" + name.BaseName + name.JpegExt;
    return storeFolder + "/" + name.BaseName + name.JpegExt;
}

void SaveRowJpeg(const TBitmap& bitmap, int quality, const std::string& sourcePath, const std::string& path)
{
    if (SameFile(sourcePath, path))
        throw EFCreateError(Format(SFCreateErrorEx, {path, "the output would replace its own source"}));
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    jpeg.CompressionQuality = quality;
    jpeg.SaveToFile(path);
}

std::string ConvertRow(const TConversionSettings& settings, const std::string& sourcePath, int rowIndex,
                       int rowCount)
{
    const std::unique_ptr<TBitmap> output = LoadAndResize(sourcePath, settings.Resize);
    const TOutputName name = MakeOutputName(sourcePath, rowIndex, rowCount, settings.NamingMode, settings.Prefix,
                                            settings.Suffix, settings.CaseOption, settings.SpaceOption);
    if (settings.NamingMode == nmGroupByPath) {
        const std::string folder = settings.StoreFolder + "/" + name.SubFolder;
        // One level, and the result is not tested: a failure shows at the save.
        if (!DirectoryExists(folder))
            ::mkdir(folder.c_str(), 0777);
    }
    const std::string path = OutputPath(settings.StoreFolder, name, settings.NamingMode);
    SaveRowJpeg(*output, settings.Quality, sourcePath, path);
    return path;
}

int RowProgress(int rowIndex, int rowCount)
{
    return static_cast<int>(std::nearbyint(double(rowIndex + 1) / rowCount * 100.0));
}
