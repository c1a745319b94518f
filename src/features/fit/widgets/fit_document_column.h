#pragma once

#include "ui/desktop/widgets/desktop_cell.h"

#include <QString>

#include <functional>

// One data column of a document page's table: its heading and how a cell
// shows one document.
template <typename T> struct FITDocumentColumn {
    QString header;
    std::function<DesktopCell(const T &document)> cellBuilder;
};
