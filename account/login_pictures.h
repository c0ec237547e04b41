#pragma once
// The sign-in screen's pictures in the skin bundle (entries 1-based, as
// XBMP::SetBundleIndex takes them), as the screen places them and the skin tool
// (tools/skin) draws them. Faces hold three cells side by side: normal, pressed,
// locked.
constexpr int kLoginTitleEntry = 24;    // the mark before the title in the header
constexpr int kLoginTitleSize = 22;
constexpr int kLoginBulletEntry = 25;   // before the labels of the two boxes
constexpr int kLoginBulletSize = 9;
constexpr int kLoginNoticeEntry = 26;   // the notice button's face under the picture panel
constexpr int kLoginNoticeWidth = 300, kLoginNoticeHeight = 40;
constexpr int kLoginNoticeTextLeft = 40;   // the notice's title starts right of the mark
constexpr int kLoginButtonEntry = 27;   // the sign-in button's face, beside both boxes
constexpr int kLoginButtonWidth = 88, kLoginButtonHeight = 74;
constexpr int kLoginPanelEntry = 32;    // the picture panel shows the default car
