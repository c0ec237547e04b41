/*
 * Holds the painters for the skin's pictures and the table that ties each picture number to a cell
 * size, a cell count and a painter. A row is reached by number through FindSkinEntry or by walking
 * the array from SkinEntries; its painter then fills a canvas that holds all the row's cells side
 * by side. Painters keep no state between calls, so entries can be drawn in any order. Many sizes
 * and positions come from the layout headers, which keeps the art in line with what the screens
 * place on it. Body painters start from screen coordinates and subtract kBodyTop to get rows of
 * their own canvas.
 */
#include "tools/skin/skin_entries.h"

#include <cmath>

#include "app/layout/car_info_layout.h"
#include "app/layout/car_select_layout.h"
#include "app/layout/drive_choice_layout.h"
#include "app/layout/finish_layout.h"
#include "account/login_pictures.h"
#include "app/layout/start_layout.h"
#include "tools/skin/canvas.h"
#include "tools/skin/skin_style.h"

namespace skintool {

namespace {

// ---- Window pieces -------------------------------------------------------------

void PaintPlaceholder(Canvas& c) { Fill(c, 0, 0, c.width(), c.height(), kBody); }

// The car picture the vehicle screens show when the model has none.
constexpr int kCarWidth = 300, kCarHeight = 160;

// Top piece: the product name left of the version text and the icons.
void PaintStrip(Canvas& c) {
    Fill(c, 0, 0, c.width(), c.height(), kChrome);
    Disc(c, 20, 14, 6, kValue);
    Disc(c, 20, 14, 2.5, kChrome);
    // The text box ends 5 px before kVersionTextRect, so moving the version text in the layout
    // also moves the limit for the name.
    Text(c, "Tollivane Dunmere", 32, 0, kVersionTextRect.left - 5, kStripHeight, 14, kChromeText, XDC_TEXT_VCENTER,
         true);
}

// The header of a band: the screen's heading and where the run stands (1..3).
void PaintBand(Canvas& c, const char* heading, const char* hint, int step) {
    // kHeaderBottom and kBandTop are both screen rows, so their difference is a row inside this
    // picture. The band reaches below the header: rows from here down take the body colour, so
    // that it joins the body picture beneath without a seam.
    const int dark = kHeaderBottom - kBandTop;
    Fill(c, 0, 0, c.width(), dark, kChrome);
    Fill(c, 0, dark, c.width(), c.height(), kBody);
    Fill(c, 0, dark - 1, c.width(), dark, kChromeLine);
    Text(c, heading, 40, 14, 560, 46, 24, kChromeText, XDC_TEXT_VCENTER, true);
    Text(c, hint, 40, 50, 560, 70, 14, kChromeMuted, XDC_TEXT_VCENTER);

    static const char* const kSteps[3] = {"차량 확인", "다운로드", "완료"};
    const int cx0 = kBandStepX, spacing = kBandStepSpacing, cy = kBandStepY;
    for (int i = 0; i < 3; ++i) {
        const int cx = cx0 + i * spacing;
        if (i < 2) {
            // A link is lit once the step at its right end has been reached. With step 2, the link
            // after circle 1 lights (1 < 2) and the link after circle 2 stays dim (2 < 2 fails).
            // The last circle has no link, hence the i < 2 test.
            const COLORREF link = i + 1 < step ? kValue : kChromeLine;
            Line(c, cx + kBandStepLink, cy, cx + spacing - kBandStepLink, cy, 2, link);
        }
        // Circles count from 1 to match step. With step 2, circle 1 gets a tick, circle 2 a filled
        // disc with its digit and circle 3 a hollow ring with a muted digit.
        const int n = i + 1;
        if (n < step) {
            Disc(c, cx, cy, 12, kValue);
            DrawGlyph(c, kGlyphCheck, cx - 7, cy - 7, 14, kChrome);
        } else if (n == step) {
            Disc(c, cx, cy, 13, kValue);
            // Builds a one-character string, which works because n stays within 1..3; a number
            // above 9 would not give a digit this way.
            char digit[2] = {static_cast<char>('0' + n), 0};
            Text(c, digit, cx - 13, cy - 13, cx + 13, cy + 13, 15, kChromeText, XDC_TEXT_CENTER | XDC_TEXT_VCENTER,
                 true);
        } else {
            Arc(c, cx, cy, 11, 2, 0, 360, kChromeDim);
            char digit[2] = {static_cast<char>('0' + n), 0};
            Text(c, digit, cx - 13, cy - 13, cx + 13, cy + 13, 14, kChromeMuted, XDC_TEXT_CENTER | XDC_TEXT_VCENTER);
        }
        Text(c, kSteps[i], cx - kBandStepLabelHalf, cy + kBandStepLabelTop, cx + kBandStepLabelHalf,
             cy + kBandStepLabelBottom, 13, n == step ? kChromeText : kChromeMuted,
             XDC_TEXT_CENTER | XDC_TEXT_VCENTER, n == step);
    }
}

void PaintBandSelect(Canvas& c) {
    PaintBand(c, "내비게이션 업데이트", "차량을 확인하고 최신 지도와 소프트웨어를 받습니다.", 1);
}
void PaintBandInfo(Canvas& c) {
    PaintBand(c, "업데이트 진행", "최신 데이터를 내려받아 SD카드에 복사합니다.", 2);
}
void PaintBandFinal(Canvas& c) { PaintBand(c, "업데이트 결과", "진행 결과를 확인해 주십시오.", 3); }

void PaintFooter(Canvas& c) {
    Fill(c, 0, 0, c.width(), c.height(), kFooter);
    Fill(c, 0, 0, c.width(), 1, kFooterLine);
}

// Body pieces work in screen coordinates: y − 162 is the piece's row.
constexpr int B = kBodyTop;

// Takes top and bottom as screen rows and does the subtraction of B itself, so callers must not
// subtract it again. Left and right need no shift because the bodies start at x 0.
void Card(Canvas& c, int left, int top, int right, int bottom) {
    RoundRect(c, left, top - B, right, bottom - B, 10, kCard, kCardLine, 1);
}

// The cards of the bodies start here; the picture's and the lists' end together.
constexpr int kCardTop = 190, kCardBottom = 388;

// The car picture's stage, the same on the selection and the information screen.
void PictureCard(Canvas& c) {
    // The margins differ: 20 px left of the picture and 12 px right of it. The width comes from
    // kCarWidth, which also sizes entry 32, so a new picture width resizes this stage as well.
    Card(c, kVehiclePictureX - 20, kCardTop, kVehiclePictureX + kCarWidth + 12, kCardBottom);
}

// The start screen's emblem: a location mark in a ring. The busy frames draw the same
// ring with a sweep over it, so the emblem stays when the animation stops.
void Emblem(Canvas& c, double cx, double cy) {
    // cx and cy are canvas coordinates, since both a body and the busy frames call this. The
    // ring's radius 21 and width 3 must equal those of the sweep in PaintBusy, or the sweep would
    // not cover the ring.
    Arc(c, cx, cy, 21, 3, 0, 360, Rgb(0xDC, 0xE9, 0xF3));
    Disc(c, cx, cy - 3, 8.5, kValue);
    // The triangle's upper corners lie on the disc's edge, so the two shapes join into one pin.
    // They are 4.5 below the disc's centre, where a circle of radius 8.5 is sqrt(72.25 - 20.25) =
    // 7.2 wide to each side.
    const double xy[6] = {cx - 7.2, cy + 1.5, cx + 7.2, cy + 1.5, cx, cy + 12};
    c.xdc().DrawPolygonD(xy, 3, kValue, 0);
    Disc(c, cx, cy - 3, 3.5, kCard);
}

// A small map: roads, the route in the value colour and the destination mark.
void MapCard(Canvas& c, int left, int top, int right, int bottom) {
    // Like Card, this takes screen rows; t and b are the same edges in the body picture, and
    // everything below is placed from them.
    const int t = top - B, b = bottom - B;
    RoundRect(c, left, t, right, b, 12, Rgb(0xE8, 0xF1, 0xF8), 0, 0);
    const COLORREF road = kCard;
    Line(c, left + 10, t + 40, right - 10, t + 70, 9, road);
    Line(c, left + 60, t + 8, left + 95, b - 8, 9, road);
    Line(c, left + 150, t + 8, left + 135, b - 8, 7, road);
    Line(c, left + 10, b - 45, right - 10, b - 60, 7, road);
    // The route follows the roads.
    const double route[][2] = {{left + 70.0, b - 20.0}, {left + 80.0, t + 55.0}, {left + 144.0, t + 66.0},
                               {left + 140.0, b - 55.0}, {right - 40.0, b - 62.0}};
    // Five points make four segments. The 5 is written out here and index 4 is used below as the
    // destination, so adding a route point means changing both.
    for (int i = 0; i + 1 < 5; ++i) Line(c, route[i][0], route[i][1], route[i + 1][0], route[i + 1][1], 4, kValue);
    Disc(c, route[0][0], route[0][1], 6, kPrimaryBottom);
    Disc(c, route[0][0], route[0][1], 2.5, kCard);
    // The destination pin stands above the end of the route: its head is 16 px up and its tip
    // reaches py + 18, which is 2 px past the route's last point, so pin and line touch.
    const double px = route[4][0], py = route[4][1] - 16;
    Disc(c, px, py, 11, kPrimaryBottom);
    const double tip[6] = {px - 9.5, py + 5, px + 9.5, py + 5, px, py + 18};
    c.xdc().DrawPolygonD(tip, 3, kPrimaryBottom, 0);
    Disc(c, px, py, 4.5, kCard);
}

// The start screen shares its body with the drive choice, whose panel takes
// kSplashPanelLeft..kSplashPanelRight from kSplashPanelTop down to its OK button: the
// body keeps that part plain. The emblem stands where the busy animation turns.
void PaintBodyStart(Canvas& c) {
    Fill(c, 0, 0, c.width(), c.height(), kBody);
    // Centres the emblem in the spot of the busy animation, turned into a body row. PaintBusy puts
    // its emblem at (25, 25) of 50 px cells, so the still and the moving picture only coincide
    // while kMainBusyCell is 50.
    Emblem(c, kMainBusyX + kMainBusyCell / 2, kMainBusyY + kMainBusyCell / 2 - B);
    MapCard(c, 650, 196, 866, 376);
    Text(c, "SD카드를 PC에 연결한 뒤 시작하기를 눌러 주세요.", 200, 468 - B, 700, 490 - B, 14, kMuted,
         XDC_TEXT_CENTER | XDC_TEXT_VCENTER);
}

// The lists' card, with each list's heading over it.
void PaintBodySelect(Canvas& c) {
    const RECT& types = kCarSelectTypeArea;
    const RECT& models = kCarSelectModelArea;
    Fill(c, 0, 0, c.width(), c.height(), kBody);
    PictureCard(c);
    // One card holds both lists, from 8 px left of the types to 9 px right of the models. Only the
    // x values come from the list areas; the rows of the headings and the rule are fixed here and
    // need changing by hand if the lists move up or down.
    Card(c, types.left - 8, kCardTop, models.right + 9, kCardBottom);
    Text(c, "차종", types.left + 8, 196 - B, 600, 218 - B, 14, kMuted, XDC_TEXT_VCENTER, true);
    Text(c, "모델", models.left + 8, 196 - B, 830, 218 - B, 14, kMuted, XDC_TEXT_VCENTER, true);
    Fill(c, types.left + 4, 219 - B, models.right - 3, 220 - B, kRule);
}

// The information card around the vehicle's lines, and the folder mark before the
// download folder's line.
void PaintBodyInfo(Canvas& c) {
    const int left = kCarInfoTypeLabel.left;
    Fill(c, 0, 0, c.width(), c.height(), kBody);
    PictureCard(c);
    Card(c, left - 12, kCardTop, 888, 380);
    Text(c, "선택한 차량", left, 198 - B, 700, 220 - B, 13, kMuted, XDC_TEXT_VCENTER, true);
    Fill(c, left, 262 - B, kCarInfoSoftwareValue.right, 263 - B, kRule);
    // The mark is 16 px wide and starts 22 px left of the path, which leaves a 6 px gap before the
    // text. The path's rectangle is in screen rows, hence the subtraction of B.
    DrawGlyph(c, kGlyphFolder, kCarInfoPathRect.left - 22, kCarInfoPathRect.top + 5 - B, 16, kMuted);
}

// The result picture: the outcome lines stand left (kFiniLineLeft..kFiniLineRight),
// the picture right; the card holds the vehicle's and the versions' lines.
void PaintResult(Canvas& c, bool withCard) {
    const int left = kFiniTypeLabel.left - 16;
    Fill(c, 0, 0, c.width(), c.height(), kBody);
    Text(c, "업데이트 정보", left + 4, 198 - B, 500, 220 - B, 13, kMuted, XDC_TEXT_VCENTER, true);
    // Passes the layout's screen rows unchanged because Card subtracts B. The edges follow the
    // first and last labels and the right-hand value, so the card grows with the layout.
    Card(c, left, kFiniTypeLabel.top - 8, kFiniMapValue.right + 15, kFiniModelLabel.bottom + 6);
    // Unlike the arguments of Card, cy is already a body row, and both pictures below are placed
    // around this centre. They have to stay within 78 px of it to remain on the tinted disc; the
    // corners of the SD card are 50 px away.
    const double cx = 650, cy = 400 - B, r = 78;
    Disc(c, cx, cy, r, kTint);
    if (withCard) {
        // An SD card.
        const double l = cx - 30, t = cy - 40, rr = cx + 30, bb = cy + 40;
        // Five corners instead of four: the top left one is cut off by 18 px in each direction,
        // which gives the card its shape.
        const double xy[10] = {l + 18, t, rr, t, rr, bb, l, bb, l, t + 18};
        c.xdc().DrawPolygonD(xy, 5, kPrimaryBottom, 0);
        // Four contacts, each 6 px wide with 4 px between them, run from l + 20 to l + 56 on a
        // card 60 px wide. Starting at l + 20 keeps them clear of the cut corner.
        for (int i = 0; i < 4; ++i)
            Fill(c, static_cast<int>(l + 20 + i * 10), static_cast<int>(t + 6), static_cast<int>(l + 26 + i * 10),
                 static_cast<int>(t + 20), kTint);
        Text(c, "SD", static_cast<int>(l), static_cast<int>(cy), static_cast<int>(rr), static_cast<int>(bb - 6), 18,
             kCard, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, true);
    } else {
        // A computer screen with a download arrow.
        RoundRect(c, static_cast<int>(cx - 44), static_cast<int>(cy - 38), static_cast<int>(cx + 44),
                  static_cast<int>(cy + 22), 5, kPrimaryBottom, 0, 0);
        // The inner rectangle is 6 px smaller on each side, so what is left of the outer one forms
        // the monitor's frame.
        RoundRect(c, static_cast<int>(cx - 38), static_cast<int>(cy - 32), static_cast<int>(cx + 38),
                  static_cast<int>(cy + 16), 2, kCard, 0, 0);
        Fill(c, static_cast<int>(cx - 6), static_cast<int>(cy + 22), static_cast<int>(cx + 6),
             static_cast<int>(cy + 34), kPrimaryBottom);
        RoundRect(c, static_cast<int>(cx - 24), static_cast<int>(cy + 33), static_cast<int>(cx + 24),
                  static_cast<int>(cy + 39), 3, kPrimaryBottom, 0, 0);
        // The shaft runs down to cy + 2 while the arrowhead starts at cy - 4; the overlap avoids a
        // gap between them.
        Line(c, cx, cy - 25, cx, cy + 2, 5, kValue);
        const double xy[6] = {cx - 12, cy - 4, cx + 12, cy - 4, cx, cy + 9};
        c.xdc().DrawPolygonD(xy, 3, kValue, 0);
    }
}
void PaintResultCard(Canvas& c) { PaintResult(c, true); }
void PaintResultNoCard(Canvas& c) { PaintResult(c, false); }

// ---- Button faces: cells normal, pressed, locked ------------------------------

template <FaceKind kind, Glyph glyph>
void Faces(Canvas& c, const char* label, int fontSize, int cells) {
    // The canvas holds all cells in one row, so cells must be the count in the entry's table row
    // and must not be 0. A wrong count would shift the faces against the cells that the screens
    // cut out. The loop index is used directly as the FaceState, so the cell order is the order of
    // that enum; with two cells, the locked face is simply not drawn.
    const int w = c.width() / cells;
    for (int i = 0; i < cells; ++i) Face(c, i * w, w, c.height(), kind, static_cast<FaceState>(i), label, glyph, fontSize);
}

void PaintBack(Canvas& c) { Faces<kFaceSecondary, kGlyphBack>(c, "이전", 16, 3); }
// The start face's three cells, then its face bare at rest and pressed: the retry
// look, under the caption the screen draws ("재시도").
void PaintStart(Canvas& c) {
    // Faces cannot be used here because the cells do not all carry the same label. The two bare
    // cells must lie after cells 0..2, or they would paint over the labelled ones. There is no
    // bare locked face.
    const int w = c.width() / kStartFaceCells;
    for (int i = 0; i < 3; ++i)
        Face(c, i * w, w, c.height(), kFacePrimary, static_cast<FaceState>(i), "업데이트 시작", kGlyphPlay, 17);
    Face(c, kStartFaceBareCell * w, w, c.height(), kFacePrimary, kStateNormal, "", kGlyphNone, 17);
    Face(c, kStartFaceBarePressedCell * w, w, c.height(), kFacePrimary, kStatePressed, "", kGlyphNone, 17);
}
void PaintPause(Canvas& c) { Faces<kFacePrimary, kGlyphPause>(c, "일시정지", 17, 3); }
void PaintCancel(Canvas& c) { Faces<kFaceFooter, kGlyphNone>(c, "종료", 15, 3); }
void PaintFolder(Canvas& c) { Faces<kFaceSecondary, kGlyphFolder>(c, "다운로드 폴더", 16, 3); }
void PaintWebPage(Canvas& c) { Faces<kFaceSecondary, kGlyphLink>(c, "홈페이지 바로가기", 16, 3); }
void PaintStartButton(Canvas& c) { Faces<kFacePrimary, kGlyphNext>(c, "시작하기", 20, 3); }
void PaintOk(Canvas& c) { Faces<kFacePrimary, kGlyphCheck>(c, "확인", 17, 3); }
// Only two cells, and an empty label because one picture serves buttons with different captions.
void PaintBoxButton(Canvas& c) { Faces<kFaceDialog, kGlyphNone>(c, "", 16, 2); }

// Check box: cell 0 ticked, cell 1 not; it stands on the information card.
void PaintCheckBox(Canvas& c) {
    // The box positions are fixed for 21 px cells: the first box spans 1..20 and the second
    // 22..41, the same shape moved by 21. A different kCarInfoCheckCell needs new numbers here.
    Fill(c, 0, 0, c.width(), c.height(), kCard);
    RoundRect(c, 1, 1, 20, 20, 4, kPrimaryBottom, 0, 0);
    DrawGlyph(c, kGlyphCheck, 3, 3, 15, kCard);
    RoundRect(c, 22, 1, 41, 20, 4, kCard, kBorder, 1);
}

// Title-bar icons, 26 × 36 over the top piece and the header: normal, pressed, locked.
enum TitleIcon { kIconClose, kIconMinimise, kIconRedetect };
// TitleIcon only chooses the drawing and is no index into kTitleIcons: the table takes the close
// box from element 2, minimise from 1 and re-detect from 0, the reverse of the enum's order.
void PaintTitleIcon(Canvas& c, TitleIcon icon) {
    Fill(c, 0, 0, c.width(), c.height(), kChrome);
    for (int i = 0; i < 3; ++i) {
        // Cells are 26 px apart, which must match the box widths in kTitleIcons. The centre is row
        // 15 and not half the height, because the pressed plate covers rows 2..28 and the icon
        // sits in its middle.
        const double cx = i * 26 + 13, cy = 15;
        COLORREF ink = i == kStateLocked ? kChromeDim : Rgb(0xD5, 0xDB, 0xE4);
        // The plate has to go down before the icon, which is then drawn over it in the brighter
        // ink. Only the close icon gets a red plate.
        if (i == kStatePressed) {
            RoundRect(c, i * 26 + 1, 2, i * 26 + 25, 28, 5, icon == kIconClose ? Rgb(0xC8, 0x4B, 0x4B) : kChromeLine,
                      0, 0);
            ink = kChromeText;
        }
        switch (icon) {
        case kIconClose:
            Line(c, cx - 5, cy - 5, cx + 5, cy + 5, 1.8, ink);
            Line(c, cx + 5, cy - 5, cx - 5, cy + 5, 1.8, ink);
            break;
        case kIconMinimise:
            Line(c, cx - 6, cy + 4, cx + 6, cy + 4, 1.8, ink);
            break;
        case kIconRedetect: {
            Arc(c, cx, cy, 6, 1.8, 60, 330, ink);
            // Puts the arrowhead where the arc starts, 60 degrees clockwise from the top. On
            // radius 6 that is 6 · sin 60 = 5.2 px right of the centre and 6 · cos 60 = 3 px above
            // it. Changing the arc's radius or start angle means changing these lines too.
            const double a = 60 * 3.14159265358979 / 180;
            const double ex = cx + 6 * std::sin(a), ey = cy - 6 * std::cos(a);
            const double xy[6] = {ex - 4.2, ey - 3.2, ex + 2.2, ey - 4.4, ex + 0.6, ey + 2.4};
            c.xdc().DrawPolygonD(xy, 3, ink, 0);
            break;
        }
        }
    }
}
void PaintClose(Canvas& c) { PaintTitleIcon(c, kIconClose); }
void PaintMinimise(Canvas& c) { PaintTitleIcon(c, kIconMinimise); }
void PaintRedetect(Canvas& c) { PaintTitleIcon(c, kIconRedetect); }

// ---- The sign-in screen ----------------------------------------------------------

// The mark before the title, on the header: a person in a ring.
void PaintLoginTitle(Canvas& c) {
    Fill(c, 0, 0, c.width(), c.height(), kChrome);
    const double cx = c.width() / 2.0, cy = c.height() / 2.0;
    Disc(c, cx, cy, 10.5, kValue);
    Disc(c, cx, cy - 2.5, 3.6, kChromeText);
    // The shoulders are a trapezoid whose lower corners are about 9.2 px from the centre, so they
    // stay inside the disc of radius 10.5.
    const double body[8] = {cx - 6, cy + 7, cx - 4, cy + 2, cx + 4, cy + 2, cx + 6, cy + 7};
    c.xdc().DrawPolygonD(body, 4, kChromeText, 0);
}

// The labels' bullet, on the body.
void PaintLoginBullet(Canvas& c) {
    Fill(c, 0, 0, c.width(), c.height(), kBody);
    Disc(c, c.width() / 2.0, c.height() / 2.0, 3.5, kValue);
}

// The notice strip under the picture panel: a speaker mark left of where the
// notice's title goes; normal, pressed, locked.
void PaintLoginNotice(Canvas& c) {
    const int w = c.width() / 3, h = c.height();
    for (int i = 0; i < 3; ++i) {
        const int x = i * w;
        Fill(c, x, 0, x + w, h, i == kStatePressed ? kChromeLine : kChrome);
        const COLORREF ink = i == kStateLocked ? kChromeDim : kValue;
        const double cx = x + 20, cy = h / 2.0;
        // The speaker's box ends at cx - 4 with a half height of 3, exactly where the cone begins
        // with the same height, so the two read as one shape.
        Fill(c, static_cast<int>(cx - 8), static_cast<int>(cy - 3), static_cast<int>(cx - 4), static_cast<int>(cy + 3),
             ink);
        const double cone[8] = {cx - 4, cy - 3, cx + 3, cy - 8, cx + 3, cy + 8, cx - 4, cy + 3};
        c.xdc().DrawPolygonD(cone, 4, ink, 0);
        Arc(c, cx + 3, cy, 6, 1.5, 45, 135, ink);
    }
}

// The sign-in button's face; the button writes its caption over it.
void PaintLoginButton(Canvas& c) { Faces<kFacePrimary, kGlyphNone>(c, "", 18, 3); }

// ---- Animations ----------------------------------------------------------------

// Start screen: the emblem with a sweep turning round it, on the body.
void PaintBusy(Canvas& c) {
    Fill(c, 0, 0, c.width(), c.height(), kBody);
    // The frame count comes from the canvas: twelve 50 px cells give 12. A canvas narrower than
    // one cell gives 0, and the loop that divides by frames does not run.
    const int frames = c.width() / 50;
    for (int f = 0; f < frames; ++f) {
        const double cx = f * 50 + 25, cy = 25;
        Emblem(c, cx, cy);
        // Spreads the start angles evenly over a full turn: with 12 frames each moves on by 30
        // degrees. The last one starts at 330, so going back to frame 0 is one more equal step and
        // the animation loops without a jump.
        const double a = 360.0 * f / frames;
        Arc(c, cx, cy, 21, 3, a, a + 90, kValue);
    }
}

// Download spinner: twelve dots fading behind the leading one, on the body.
void PaintSpinner(Canvas& c) {
    Fill(c, 0, 0, c.width(), c.height(), kBody);
    const int frames = c.width() / 26;
    for (int f = 0; f < frames; ++f) {
        const double cx = f * 26 + 13, cy = 13;
        for (int i = 0; i < 12; ++i) {
            // Adding 12 keeps the remainder from going negative. In frame 0, dot 11 gets (0 - 11 +
            // 12) % 12 = 1, one step behind the leading dot 0. The lead moves one dot per frame,
            // so a smooth loop needs 12 frames.
            const int age = (f - i + 12) % 12;  // 0 = the leading dot
            // Opacity falls by 28 for each step of age: 255 for the leading dot, 59 at age 7, then
            // a constant 40, so the oldest dots stay faintly visible.
            const int alpha = age < 8 ? 255 - age * 28 : 40;
            const double a = i * 30 * 3.14159265358979 / 180;
            Disc(c, cx + 9 * std::sin(a), cy - 9 * std::cos(a), 2.1, Rgb(0x23, 0x78, 0xB6, alpha));
        }
    }
}

// ---- Pop-ups -------------------------------------------------------------------

// Wait pop-up: two white lines at +38..60 and +80..110 over it.
void PaintWaitPopup(Canvas& c) {
    // The border is what remains of this first fill after the second one covers everything but the
    // outermost pixel. The order of the fills matters here and in PaintMessageBox.
    Fill(c, 0, 0, c.width(), c.height(), kChromeLine);
    Fill(c, 1, 1, c.width() - 1, c.height() - 1, kChrome);
    Fill(c, 1, 1, c.width() - 1, 4, kValue);
    // The rule at row 70 runs between the two text lines, which end at 60 and start at 80.
    Fill(c, 40, 70, c.width() - 40, 71, kChromeLine);
}

// Message box: caption in (30, 6, W − 10, 48), lines from 88, buttons at H − 80.
void PaintMessageBox(Canvas& c) {
    const int w = c.width(), h = c.height();
    Fill(c, 0, 0, w, h, kChromeLine);
    Fill(c, 1, 1, w - 1, h - 1, kChrome);
    Fill(c, 1, 1, w - 1, 54, Rgb(0x1B, 0x20, 0x2C));
    Fill(c, 1, 54, w - 1, 56, kValue);
}

// ---- Lists ----------------------------------------------------------------------

void PaintScrollButton(Canvas& c, bool up, bool enabled) {
    Fill(c, 0, 0, c.width(), c.height(), kCard);
    const COLORREF ink = enabled ? kText : Rgb(0xCF, 0xD4, 0xDA);
    const double cx = c.width() / 2.0, cy = c.height() / 2.0;
    // d mirrors the triangle about the middle row. On an 11 px high button, down puts the flat
    // side at row 3 and the tip at 8; up swaps the two.
    const double d = up ? -1 : 1;
    const double xy[6] = {cx - 5, cy - 2.5 * d, cx + 5, cy - 2.5 * d, cx, cy + 2.5 * d};
    c.xdc().DrawPolygonD(xy, 3, ink, 0);
}
void PaintScrollDown(Canvas& c) { PaintScrollButton(c, false, true); }
void PaintScrollDownOff(Canvas& c) { PaintScrollButton(c, false, false); }
void PaintScrollUp(Canvas& c) { PaintScrollButton(c, true, true); }
void PaintScrollUpOff(Canvas& c) { PaintScrollButton(c, true, false); }

// The scroll track: a slim rounded groove; the pressed one lights up.
void PaintTrack(Canvas& c, COLORREF groove) {
    Fill(c, 0, 0, c.width(), c.height(), kCard);
    // Integer halving puts the 4 px groove at columns 10..14 of a 25 px wide track. It stops 3 px
    // short of both ends.
    RoundRect(c, c.width() / 2 - 2, 3, c.width() / 2 + 2, c.height() - 3, 2, groove, 0, 0);
}
void PaintTrackPressed(Canvas& c) { PaintTrack(c, kValue); }
void PaintTrackNormal(Canvas& c) { PaintTrack(c, kRule); }

// Pressed list row: the captions start 27 px in, over a soft highlight.
void PaintRowPressed(Canvas& c) {
    // Fills the whole row with the card colour first, so the corners outside the rounded highlight
    // match the list's background.
    Fill(c, 0, 0, c.width(), c.height(), kCard);
    RoundRect(c, 4, 3, c.width() - 4, c.height() - 3, 6, kTint, 0, 0);
    // The accent bar ends at column 16, well before the captions at 27, and is centred on the row:
    // rows 11..25 when the height is 36.
    RoundRect(c, 12, c.height() / 2 - 7, 16, c.height() / 2 + 7, 2, kValue, 0, 0);
}

// ---- The default car picture -----------------------------------------------------

void PaintCar(Canvas& c) {
    Fill(c, 0, 0, c.width(), c.height(), kCard);
    // All positions are fractions of the canvas, so the car scales with kCarWidth and kCarHeight.
    // The small fixed values, such as the lamp's radius, do not scale.
    const double w = c.width(), h = c.height();
    // Ground shadow.
    RoundRect(c, static_cast<int>(w * 0.08), static_cast<int>(h * 0.84), static_cast<int>(w * 0.92),
              static_cast<int>(h * 0.9), 4, Rgb(0xE8, 0xEB, 0xEF), 0, 0);
    // Body and cabin, side view.
    const double body[] = {w * 0.06, h * 0.72, w * 0.07, h * 0.56, w * 0.14, h * 0.5,  w * 0.3,  h * 0.46,
                           w * 0.4,  h * 0.3,  w * 0.52, h * 0.25, w * 0.66, h * 0.26, w * 0.76, h * 0.44,
                           w * 0.9,  h * 0.48, w * 0.95, h * 0.56, w * 0.95, h * 0.72};
    // The 11 is the number of x, y pairs in body and has to be changed along with the array; the
    // same goes for the 4 of each window.
    c.xdc().DrawPolygonD(body, 11, Rgb(0x3B, 0x5B, 0x82), 0);
    const double glass[] = {w * 0.34, h * 0.46, w * 0.42, h * 0.33, w * 0.52, h * 0.3, w * 0.52, h * 0.46};
    c.xdc().DrawPolygonD(glass, 4, Rgb(0xCF, 0xE3, 0xF2), 0);
    const double glass2[] = {w * 0.55, h * 0.3, w * 0.64, h * 0.31, w * 0.71, h * 0.46, w * 0.55, h * 0.46};
    c.xdc().DrawPolygonD(glass2, 4, Rgb(0xCF, 0xE3, 0xF2), 0);
    Fill(c, static_cast<int>(w * 0.1), static_cast<int>(h * 0.6), static_cast<int>(w * 0.92), static_cast<int>(h * 0.61),
         Rgb(0x2E, 0x49, 0x6A));
    Disc(c, w * 0.9, h * 0.55, 3, Rgb(0xFF, 0xE2, 0x9A));
    // The wheels come last so that they cover the body's lower edge. Their radius depends on the
    // height alone, which keeps them round at any aspect ratio; at 300 × 160 it is 22.4 px, and
    // they reach down to about row 139, inside the shadow.
    for (double wx : {w * 0.24, w * 0.77}) {
        Disc(c, wx, h * 0.73, h * 0.14, Rgb(0x2A, 0x2F, 0x38));
        Disc(c, wx, h * 0.73, h * 0.07, Rgb(0xB8, 0xC0, 0xCB));
    }
}

// ---- The table -------------------------------------------------------------------

#define UNUSED_ENTRY(n, name) {n, name, 1, 1, 1, "not used", PaintPlaceholder}

// Row order matters: the row with number n must be at index n - 1, because FindSkinEntry does not
// search. That also binds the four login constants to positions 24..27. Unused numbers therefore
// keep a 1 × 1 row instead of being left out. The sizes are those of one cell, and the cell count
// must agree with the one its painter uses. A missing row would still compile and leave an entry
// with a null painter at the end.
const SkinEntry kEntries[kSkinEntryCount] = {
    {1, "e01-body-start", kLayoutWindowWidth, kBodyHeight, 1, "start and drive-choice body at (0,162)", PaintBodyStart},
    UNUSED_ENTRY(2, "e02-unused"),
    UNUSED_ENTRY(3, "e03-unused"),
    UNUSED_ENTRY(4, "e04-unused"),
    {5, "e05-body-select", kLayoutWindowWidth, kBodyHeight, 1, "vehicle selection body at (0,162)", PaintBodySelect},
    UNUSED_ENTRY(6, "e06-unused"),
    {7, "e07-body-info", kLayoutWindowWidth, kBodyHeight, 1, "vehicle information body at (0,162)", PaintBodyInfo},
    UNUSED_ENTRY(8, "e08-unused"),
    {9, "e09-result-card", kLayoutWindowWidth, kBodyHeight, 1, "final screen body, run with a card", PaintResultCard},
    {10, "e10-result-nocard", kLayoutWindowWidth, kBodyHeight, 1, "final screen body, run without a card",
     PaintResultNoCard},
    {11, "e11-footer", kLayoutWindowWidth, kFooterHeight, 1, "footer at (0,543)", PaintFooter},
    {12, "e12-face-back", kVehicleBackBox.width, kVehicleBackBox.height, 3, "back face", PaintBack},
    {13, "e13-checkbox", kCarInfoCheckCell, kCarInfoCheckCell, 2, "format check box: ticked, not ticked",
     PaintCheckBox},
    {14, "e14-icon-close", kTitleIcons[2].width, kTitleIcons[2].height, 3, "title-bar close icon", PaintClose},
    {15, "e15-face-start", kCarInfoStartBox.width, kCarInfoStartBox.height, kStartFaceCells,
     "start face: normal, pressed, locked; bare normal and pressed (retry)", PaintStart},
    {16, "e16-face-cancel", kFooterCloseBox.width, kFooterCloseBox.height, 3, "cancel / close face in the footer",
     PaintCancel},
    {17, "e17-face-folder", kCarInfoFolderBox.width, kCarInfoFolderBox.height, 3, "download-folder face", PaintFolder},
    {18, "e18-face-web", kFiniWebPageBox.width, kFiniWebPageBox.height, 3, "web-page face", PaintWebPage},
    {19, "e19-icon-redetect", kTitleIcons[0].width, kTitleIcons[0].height, 3, "title-bar re-detect icon",
     PaintRedetect},
    {20, "e20-icon-minimise", kTitleIcons[1].width, kTitleIcons[1].height, 3, "title-bar minimise icon", PaintMinimise},
    {21, "e21-start-button", kMainStartBox.width, kMainStartBox.height, 3, "start-screen start button",
     PaintStartButton},
    {22, "e22-face-ok", kCarSelectOkBox.width, kCarSelectOkBox.height, 3, "OK face", PaintOk},
    {23, "e23-face-pause", kCarInfoStartBox.width, kCarInfoStartBox.height, 3, "pause face", PaintPause},
    {kLoginTitleEntry, "e24-login-title", kLoginTitleSize, kLoginTitleSize, 1, "sign-in title mark on the header",
     PaintLoginTitle},
    {kLoginBulletEntry, "e25-login-bullet", kLoginBulletSize, kLoginBulletSize, 1, "sign-in label bullet",
     PaintLoginBullet},
    {kLoginNoticeEntry, "e26-login-notice", kLoginNoticeWidth, kLoginNoticeHeight, 3, "sign-in notice strip face",
     PaintLoginNotice},
    {kLoginButtonEntry, "e27-login-button", kLoginButtonWidth, kLoginButtonHeight, 3, "sign-in button face",
     PaintLoginButton},
    {28, "e28-anim-busy", kMainBusyCell, kMainBusyCell, 12, "start-screen busy animation frames", PaintBusy},
    {29, "e29-anim-spinner", kCarInfoSpinnerCell, kCarInfoSpinnerCell, 12, "download spinner frames", PaintSpinner},
    {30, "e30-wait-popup", 400, 140, 1, "wait pop-up picture", PaintWaitPopup},
    UNUSED_ENTRY(31, "e31-unused"),
    {32, "e32-default-car", kCarWidth, kCarHeight, 1, "default car picture at the vehicle screens' picture spot",
     PaintCar},
    UNUSED_ENTRY(33, "e33-loaded"),
    UNUSED_ENTRY(34, "e34-loaded"),
    UNUSED_ENTRY(35, "e35-loaded"),
    UNUSED_ENTRY(36, "e36-loaded"),
    UNUSED_ENTRY(37, "e37-loaded"),
    UNUSED_ENTRY(38, "e38-loaded"),
    UNUSED_ENTRY(39, "e39-loaded"),
    {40, "e40-msgbox", 520, 320, 1, "message-box background (its size is the box)", PaintMessageBox},
    {41, "e41-msgbox-button", 210, 50, 2, "message-box button: normal, pressed", PaintBoxButton},
    {42, "e42-scroll-track-on", 25, 142, 1, "list scroll track, pressed", PaintTrackPressed},
    {43, "e43-scroll-track", 25, 142, 1, "list scroll track", PaintTrackNormal},
    {44, "e44-scroll-down", 25, 11, 1, "list scroll-down button", PaintScrollDown},
    {45, "e45-scroll-down-end", 25, 11, 1, "list scroll-down button at the end", PaintScrollDownOff},
    {46, "e46-scroll-up", 25, 11, 1, "list scroll-up button", PaintScrollUp},
    {47, "e47-scroll-up-end", 25, 11, 1, "list scroll-up button at the top", PaintScrollUpOff},
    UNUSED_ENTRY(48, "e48-loaded"),
    {49, "e49-row-pressed", 209, 36, 1, "pressed list row", PaintRowPressed},
    {50, "e50-band-select", kLayoutWindowWidth, kBandHeight, 1, "header band at (0,28): start, selection, drive choice",
     PaintBandSelect},
    {51, "e51-band-info", kLayoutWindowWidth, kBandHeight, 1, "header band at (0,28): vehicle information",
     PaintBandInfo},
    {52, "e52-band-final", kLayoutWindowWidth, kBandHeight, 1, "header band at (0,28): final screen", PaintBandFinal},
    {53, "e53-top", kLayoutWindowWidth, kStripHeight, 1, "top piece at (0,0)", PaintStrip},
};

#undef UNUSED_ENTRY

}  // namespace

// Points at the first of kSkinEntryCount rows. The table is static, so the pointer stays valid for
// the whole run and must not be freed.
const SkinEntry* SkinEntries() { return kEntries; }

// Numbers start at 1, so 28 returns the row at index 27. Anything outside 1..kSkinEntryCount gives
// nullptr, which callers have to check; an unused number still returns its placeholder row.
const SkinEntry* FindSkinEntry(int number) {
    if (number < 1 || number > kSkinEntryCount) return nullptr;
    return &kEntries[number - 1];
}

// The painter alone decides this, not the name or the 1 × 1 size: a row counts as unused only if
// it goes through PaintPlaceholder, as UNUSED_ENTRY arranges.
bool IsUsedEntry(const SkinEntry& entry) { return entry.paint != PaintPlaceholder; }

}  // namespace skintool
