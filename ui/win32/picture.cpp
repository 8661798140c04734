/*
 * Draws a fixed 320 x 160 picture into a memory bitmap with GDI: a gradient sky with scattered lit
 * pixels, a cabinet built from lines and filled shapes, and a name with a shadow. Paint holds one
 * pen and brush pair for a scope and puts the device context's old objects back when the scope
 * ends. MakeMarvoltPicture draws the backdrop, then the cabinet, then the name, so later shapes
 * cover earlier ones, and hands the bitmap to the caller.
 */
#include "picture.h"

namespace tiltdesk {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 160;

// Each channel is interpolated with integer arithmetic, and a step count of zero or less counts as
// one; from 18 to 62 at step 80 of 160 gives 18 + 44 * 80 / 160 = 40.
COLORREF Mix(COLORREF from, COLORREF to, int step, int steps) {
  auto channel = [&](int a, int b) { return a + (b - a) * step / (steps > 0 ? steps : 1); };
  return RGB(channel(GetRValue(from), GetRValue(to)), channel(GetGValue(from), GetGValue(to)),
             channel(GetBValue(from), GetBValue(to)));
}

// A top-to-bottom gradient, one line of colour at a time.
void FillVertical(HDC dc, const RECT& area, COLORREF top, COLORREF bottom) {
  // There is one step per pixel row, so every row gets its own colour; an empty or inverted area
  // makes steps zero or less and draws nothing.
  const int steps = area.bottom - area.top;
  for (int y = 0; y < steps; ++y) {
    // A brush is made and deleted for each row so GDI objects do not pile up.
    HBRUSH brush = CreateSolidBrush(Mix(top, bottom, y, steps));
    RECT line = {area.left, area.top + y, area.right, area.top + y + 1};
    FillRect(dc, &line, brush);
    DeleteObject(brush);
  }
}

// Draws with a pen and a brush of the given colours, then puts the old ones back.
class Paint {
 public:
  // With noPen the stock null pen is used, so shapes have no outline; a stock object must not be
  // deleted, which is what ownPen_ records.
  Paint(HDC dc, COLORREF pen, int width, COLORREF brush, bool noPen = false)
      : dc_(dc),
        pen_(noPen ? static_cast<HPEN>(GetStockObject(NULL_PEN)) : CreatePen(PS_SOLID, width, pen)),
        brush_(CreateSolidBrush(brush)),
        ownPen_(!noPen) {
    oldPen_ = SelectObject(dc_, pen_);
    oldBrush_ = SelectObject(dc_, brush_);
  }
  ~Paint() {
    // The old objects go back in before deletion, because an object still selected into a DC
    // should not be deleted.
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
    if (ownPen_) DeleteObject(pen_);
    DeleteObject(brush_);
  }
  Paint(const Paint&) = delete;
  Paint& operator=(const Paint&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HBRUSH brush_;
  bool ownPen_;
  HGDIOBJ oldPen_;
  HGDIOBJ oldBrush_;
};

void Line(HDC dc, COLORREF colour, int width, int x1, int y1, int x2, int y2) {
  // LineTo draws only with the pen; the brush colour is just a required argument.
  Paint paint(dc, colour, width, colour);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

void DrawBackdrop(HDC dc) {
  FillVertical(dc, RECT{0, 0, kWidth, kHeight}, RGB(18, 16, 52), RGB(62, 20, 84));
  // A scatter of lamps, placed by a fixed rule so the picture is always the same.
  for (int i = 0; i < 46; ++i) {
    // For i = 1 this gives x = 110, y = 60 and light = 127; y stays above the bottom 30 rows and
    // light stays between 90 and 229.
    const int x = (i * 97 + 13) % kWidth;
    const int y = (i * 53 + 7) % (kHeight - 30);
    const int light = 90 + (i * 37) % 140;
    SetPixel(dc, x, y, RGB(light, light * 240 / 255, light * 200 / 255));
  }
  FillVertical(dc, RECT{0, kHeight - 22, kWidth, kHeight}, RGB(40, 14, 60), RGB(20, 6, 30));
}

void DrawCabinet(HDC dc) {
  const COLORREF body = RGB(176, 32, 40);
  const COLORREF trim = RGB(250, 196, 60);
  const COLORREF outline = RGB(20, 8, 20);

  // Legs.
  const COLORREF steel = RGB(190, 190, 205);
  Line(dc, steel, 3, 26, 126, 22, 152);
  Line(dc, steel, 3, 110, 126, 114, 152);
  Line(dc, steel, 3, 38, 126, 36, 146);
  Line(dc, steel, 3, 98, 126, 100, 146);

  // Playfield box, seen from the player's side, and its glass.
  {
    // Each Paint sits in its own braces, so its objects are restored and freed before the next
    // shape picks colours.
    Paint paint(dc, outline, 1, body);
    const POINT box[] = {{30, 84}, {106, 84}, {118, 126}, {18, 126}};
    Polygon(dc, box, 4);
  }
  {
    Paint paint(dc, outline, 1, RGB(30, 130, 135));
    const POINT glass[] = {{36, 88}, {100, 88}, {108, 116}, {28, 116}};
    Polygon(dc, glass, 4);
  }

  // Bumpers, flippers and the ball.
  {
    Paint paint(dc, trim, 1, trim, true);
    Ellipse(dc, 52, 93, 61, 100);
    Ellipse(dc, 76, 93, 85, 100);
    Ellipse(dc, 64, 99, 73, 106);
  }
  Line(dc, RGB(255, 255, 255), 3, 54, 112, 64, 114);
  Line(dc, RGB(255, 255, 255), 3, 82, 112, 72, 114);
  {
    Paint paint(dc, RGB(150, 150, 165), 1, RGB(235, 235, 240));
    Ellipse(dc, 70, 102, 76, 108);
  }

  // Coin door.
  {
    Paint paint(dc, outline, 1, RGB(60, 60, 70));
    Rectangle(dc, 58, 118, 78, 125);
  }
  {
    Paint paint(dc, trim, 1, trim, true);
    Rectangle(dc, 62, 120, 66, 124);
    Rectangle(dc, 71, 120, 75, 124);
  }

  // Back box with its lit panel and the family's initial.
  {
    Paint paint(dc, outline, 2, body);
    Rectangle(dc, 38, 60, 98, 86);
    RoundRect(dc, 28, 14, 108, 62, 8, 8);
  }
  // The lit panel sits 5 pixels inside the rounded back box and is drawn after it, so it lies on
  // top.
  FillVertical(dc, RECT{33, 19, 103, 57}, RGB(255, 220, 90), RGB(240, 110, 30));
  HFONT mark =
      CreateFontW(-26, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Arial");
  HGDIOBJ old = SelectObject(dc, mark);
  // A transparent background keeps the panel's gradient visible behind the letter.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(120, 20, 30));
  RECT panel = {33, 19, 103, 57};
  DrawTextW(dc, L"M", 1, &panel, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  DeleteObject(mark);
}

void DrawName(HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  HFONT name =
      CreateFontW(-38, 0, 0, 0, FW_BOLD, TRUE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Arial");
  HGDIOBJ old = SelectObject(dc, name);
  // A shadow, then the name in gold.
  SetTextColor(dc, RGB(10, 4, 20));
  // The shadow is offset 2 pixels down and right and drawn first, so the gold text covers all but
  // its edge.
  TextOutW(dc, 138, 46, L"Marvolt", 7);
  SetTextColor(dc, RGB(255, 186, 40));
  TextOutW(dc, 136, 44, L"Marvolt", 7);
  SelectObject(dc, old);
  DeleteObject(name);

  // A lightning bolt under the name.
  {
    Paint paint(dc, RGB(230, 250, 255), 1, RGB(120, 220, 255));
    const POINT bolt[] = {{252, 92},  {232, 112}, {244, 112}, {226, 134},
                          {258, 106}, {246, 106}, {262, 92}};
    Polygon(dc, bolt, 7);
  }

  HFONT small =
      CreateFontW(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Arial");
  old = SelectObject(dc, small);
  SetTextCharacterExtra(dc, 2);
  SetTextColor(dc, RGB(235, 225, 255));
  TextOutW(dc, 136, 140, L"UPDATE MANAGER", 14);
  // Letter spacing goes back to zero after the spaced caption.
  SetTextCharacterExtra(dc, 0);
  SelectObject(dc, old);
  DeleteObject(small);
}

}  // namespace

HBITMAP MakeMarvoltPicture(HDC reference) {
  HDC dc = CreateCompatibleDC(reference);
  HBITMAP bitmap = CreateCompatibleBitmap(reference, kWidth, kHeight);
  // If either creation fails, nothing is drawn: the DC is freed and whatever bitmap was made,
  // possibly null, is returned.
  if (!dc || !bitmap) {
    if (dc) DeleteDC(dc);
    return bitmap;
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  DrawBackdrop(dc);
  DrawCabinet(dc);
  DrawName(dc);
  // The bitmap is selected back out before DeleteDC, so it outlives the DC and can be selected
  // elsewhere.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

}  // namespace tiltdesk
