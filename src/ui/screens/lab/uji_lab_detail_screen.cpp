/*
 * Gives the shared lab detail screen its own object name and nothing more.
 */
#include "ui/screens/lab/uji_lab_detail_screen.h"

UjiLabDetailScreen::UjiLabDetailScreen(LabListItemModel item, QWidget *parent)
    : LabDetailScreen(std::move(item), parent)
{
    setObjectName(QStringLiteral("ujiLabDetailScreen"));
}
