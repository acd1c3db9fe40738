/*
 * Decodes the bytes of a whole image file into a wxImage and paints it into a borderless control,
 * scaled down to fit and centred, or paints the label centred when there is no picture.
 * LoadPictureData decodes and then shows; ShowPicture stores the result in m_image and asks for a
 * repaint, and OnPaint draws from m_image alone. JPEG and GIF handlers are registered when a
 * decode first needs them.
 */
#include "common/picture_static.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace {

void EnsureHandlers() {
  // A handler is added only when none of its type is registered, so repeated decodes do not add
  // duplicates.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF)) wxImage::AddHandler(new wxGIFHandler);
}

}  // namespace

CPictureStatic::CPictureStatic(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                               const wxSize& size) {
  Create(parent, id, label, pos, size);
}

bool CPictureStatic::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                            const wxSize& size) {
  if (!wxControl::Create(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE)) return false;
  SetLabel(label);
  // With this style the paint handler clears and draws the whole client area itself, through the
  // buffered DC.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CPictureStatic::OnPaint, this);
  return true;
}

int CPictureStatic::LoadPictureData(const unsigned char* data, int size) {
  ShowPicture(DecodePicture(data, size));
  return m_image.IsOk() ? 1 : 0;
}

wxImage CPictureStatic::DecodePicture(const unsigned char* data, int size) {
  wxImage image;
  if (!data || size <= 0) return image;
  EnsureHandlers();
  wxLogNull quiet;  // a file that is no picture is the caller's to report, not a log box's
  image.SetLoadFlags(image.GetLoadFlags() & ~wxImage::Load_Verbose);  // nor the decoder's own
  wxMemoryInputStream in(data, static_cast<size_t>(size));
  // A failed load returns a fresh empty image, not a half-read one.
  if (!image.LoadFile(in, wxBITMAP_TYPE_ANY) || !image.IsOk()) return wxImage();
  return image;
}

void CPictureStatic::ShowPicture(const wxImage& picture) {
  m_image = picture.IsOk() ? picture : wxImage();
  Refresh();
}

wxSize CPictureStatic::DoGetBestSize() const { return FromDIP(wxSize(150, 110)); }

void CPictureStatic::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  // Cleared to the parent's colour so the control blends into what surrounds it.
  dc.SetBackground(wxBrush(GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour()));
  dc.Clear();
  const wxSize area = GetClientSize();
  if (m_image.IsOk() && area.x > 0 && area.y > 0) {
    // Scaled down to fit, never up, keeping its proportions, centred.
    const double scale = std::min(
        {1.0, static_cast<double>(area.x) / m_image.GetWidth(), static_cast<double>(area.y) / m_image.GetHeight()});
    // A 300x100 image in a 150x110 area gets scale min(1, 0.5, 1.1) = 0.5, so it is drawn 150x50
    // at (0, 30); max keeps a very thin picture at least one pixel wide.
    const int w = std::max(1, static_cast<int>(m_image.GetWidth() * scale));
    const int h = std::max(1, static_cast<int>(m_image.GetHeight() * scale));
    // At scale 1 the image is drawn at its own size, never enlarged.
    const wxBitmap bmp(scale < 1.0 ? m_image.Scale(w, h, wxIMAGE_QUALITY_HIGH) : m_image);
    dc.DrawBitmap(bmp, (area.x - w) / 2, (area.y - h) / 2, true);
  } else {
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    const wxSize text = dc.GetTextExtent(GetLabel());
    dc.DrawText(GetLabel(), (area.x - text.x) / 2, (area.y - text.y) / 2);
  }
}
