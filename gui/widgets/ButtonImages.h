#pragma once
// The pictures of the image buttons: small glyphs of our own, drawn once at
// start in the three states a button shows (normal, pressed, hover).

#include <string>

class QWidget;
class TVyPNGBttn;

enum TButtonGlyph {
    bgList, bgConvert, bgExit, bgInfo, bgExplore, bgBrowse, bgStart,
    bgAddFolder, bgAddFiles, bgDeleteSelected, bgClearList,
};

// Gives the button the glyph's three pictures.
void SetButtonImages(TVyPNGBttn& button, TButtonGlyph glyph);

// A new image button on the parent with its caption, hint and glyph, sized
// to fit them.
TVyPNGBttn* MakeImageButton(QWidget* parent, const std::string& caption, const std::string& hint,
                            TButtonGlyph glyph);
