// The product families the launcher knows: the marker in an application's
// name that tells the family, what tells that one of its applications runs,
// and whether Util.dll is asked about the Harborlens application as well.
// Also the rule of the registry view its uninstall keys are looked for in.
#pragma once

enum class ProductFamily { None, Marrowfen, Tessaline, Pdf };

struct ProductFamilyRow {
  ProductFamily family;
  const char16_t* marker;  // sought in the lowercased application name
  // A top-level window of this class, or with this title (the other null),
  // tells that an application of the family runs.
  const char16_t* windowClass;
  const char16_t* windowTitle;
  bool asksUtil;  // Util.dll is asked whether Harborlens runs
};

// In the order in which the markers are tested: the first that occurs
// anywhere in the name decides.
inline constexpr ProductFamilyRow kProductFamilyRows[] = {
    {ProductFamily::Marrowfen, u"marrowfen", u"FENWARD$MAIN", nullptr, true},
    {ProductFamily::Tessaline, u"tessaline", u"Tessaline17_MainWnd_Class", nullptr, false},
    {ProductFamily::Pdf, u"pdf", nullptr, u"Glyphmill Enterprise 7.3", false},
};

// The application that Util.dll answers for, as the close-applications box
// names it.
inline constexpr const char16_t* kHarborlensName = u"Harborlens 11";

// The registry view: on 64-bit Windows the uninstall keys of a name that
// holds one of these (whatever its family) are looked for in the 64-bit
// view, those of every other name in the 32-bit view.
inline constexpr const char16_t* kNativeViewMarkers[] = {u"pdf", u"quadrel"};
