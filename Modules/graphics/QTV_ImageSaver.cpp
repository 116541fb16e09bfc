// Saving bottom-up pixel buffers through the toolkit's image handlers, and the
// one-time registration of those handlers.
#include "graphics/QTV_ImageSaver.h"

#include <wx/image.h>
#include <wx/imagbmp.h>
#include <wx/log.h>

#include <climits>
#include <cstring>
#include <mutex>

#include "platform/QTV_OS.h"
#include "base/QTV_Trace.h"

namespace {

void ReportSaveError(const QTV_String& text) {
  if (QTV_OS::IsOffInterfaceThread())
    QTV_OS::PrintWarning("%s", text);
  else
    QTV_OS::ShowError("%s", text);
}

// The extension of the path's file name (after its last dot), empty without one.
wxString ExtensionOf(const char* path) {
  const char* slash = strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  const char* dot = strrchr(name, '.');
  return dot ? wxString::FromUTF8(dot + 1).Lower() : wxString();
}

}  // namespace

void QTV_InitImageHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The BMP handler is normally added when the toolkit starts; image work may come first.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) wxImage::AddHandler(new wxBMPHandler);
    wxInitAllImageHandlers();
  });
}

namespace {

// Writes a width x height picture whose image rows (top first) `copyRow`
// fills: copyRow(bufferRow, rgbOut, alphaOut or null), bufferRow counted
// bottom-up as the buffers keep them.
template <class CopyRow>
bool WritePicture(const char* path, bool hasData, int width, int height, bool withAlpha, CopyRow&& copyRow) {
  const char* name = path ? path : "";
  // The toolkit sizes its buffers with int arithmetic: keep width x height x 3 within it.
  if (!*name || !hasData || width <= 0 || height <= 0 ||
      static_cast<long long>(width) * height * 3 > static_cast<long long>(INT_MAX)) {
    ReportSaveError(QTV_String::Format("The image file '%s' cannot be saved: an image of %d x %d pixels is not valid.",
                                       name, width, height));
    return false;
  }
  QTV_InitImageHandlers();
  const wxString extension = ExtensionOf(name);
  wxImageHandler* handler = extension.empty() ? nullptr : wxImage::FindHandler(extension, wxBITMAP_TYPE_ANY);
  if (!handler) {
    ReportSaveError(QTV_String::Format("The image file '%s' cannot be saved: no image type is known for the extension '%s'.",
                                       name, extension.utf8_str().data()));
    return false;
  }

  bool saved = false;
  try {
    wxImage image(width, height, true);
    if (!image.IsOk() || (withAlpha && (image.SetAlpha(), !image.HasAlpha()))) {
      ReportSaveError(QTV_String::Format("The image file '%s' cannot be saved: not enough memory for %d x %d pixels.",
                                         name, width, height));
      return false;
    }
    // Image row 0 is the top: it takes the last row of the buffer.
    const size_t w = static_cast<size_t>(width);
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = withAlpha ? image.GetAlpha() : nullptr;
    for (size_t row = 0; row < static_cast<size_t>(height); ++row)
      copyRow(static_cast<size_t>(height) - 1 - row, rgb + row * w * 3, alpha ? alpha + row * w : nullptr);
    image.SetOption(wxIMAGE_OPTION_QUALITY, 100);
    wxLogNull quiet;  // a failure is reported once, below
    saved = image.SaveFile(wxString::FromUTF8(name), handler->GetType());
  } catch (...) {
    saved = false;
  }
  if (!saved) ReportSaveError(QTV_String::Format("The image file '%s' cannot be written.", name));
  return saved;
}

}  // namespace

bool SaveMapToFile(const char* path, const unsigned char* pixels, int width, int height, bool withAlpha) {
  QTV_TRACE("SaveMapToFile", 1);
  const size_t w = static_cast<size_t>(width > 0 ? width : 0);
  const size_t bpp = withAlpha ? 4 : 3;
  return WritePicture(path, pixels != nullptr, width, height, withAlpha,
                      [&](size_t bufferRow, unsigned char* out, unsigned char* a) {
                        const unsigned char* in = pixels + bufferRow * w * bpp;
                        if (!a) {
                          memcpy(out, in, w * 3);
                          return;
                        }
                        for (size_t x = 0; x < w; ++x, in += 4, out += 3) {
                          out[0] = in[0];
                          out[1] = in[1];
                          out[2] = in[2];
                          a[x] = in[3];
                        }
                      });
}

bool QTV_WriteImageFile(const char* path, const unsigned char* rgb, const unsigned char* alpha, int width,
                        int height) {
  QTV_TRACE("QTV_WriteImageFile", 1);
  const size_t w = static_cast<size_t>(width > 0 ? width : 0);
  return WritePicture(path, rgb != nullptr, width, height, alpha != nullptr,
                      [&](size_t bufferRow, unsigned char* out, unsigned char* a) {
                        memcpy(out, rgb + bufferRow * w * 3, w * 3);
                        if (a) memcpy(a, alpha + bufferRow * w, w);
                      });
}
