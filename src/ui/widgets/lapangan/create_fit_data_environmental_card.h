#pragma once

#include "ui/widgets/common/app_card.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class BagianSampelProvider;
class DesktopElidedLabel;
class DropdownField;
class EkosistemProvider;
class OPTTargetProvider;
class QLabel;
class QPushButton;
class QStackedWidget;
class TanamanProvider;

// "Data Lingkungan": ecosystem, host plant and sample part drop-downs, each
// from its state holder (a ring while it loads, "Error: {error}" with
// "Retry" when it failed), and the target pest box that opens the selector.
//
// Object names: "environmentalCard", "dropdownEkosistem", "dropdownInang",
// "dropdownBagianSampel", "optTargetBox", "optTargetText",
// "optTargetProgress", "optTargetError".
class CreateFitDataEnvironmentalCard : public AppCard
{
    Q_OBJECT
public:
    using NameCallback = std::function<void(const QString &name)>;
    using ListCallback = std::function<void(const QStringList &names)>;

    CreateFitDataEnvironmentalCard(EkosistemProvider *ekosistem, TanamanProvider *tanaman,
                                   BagianSampelProvider *bagianSampel, OPTTargetProvider *optTargets,
                                   NameCallback onEkosistem, NameCallback onTanaman, NameCallback onBagianSampel,
                                   ListCallback onOPTTargets, QWidget *parent = nullptr);

    void update(const QString &ekosistem, const QString &tanaman, const QString &bagianSampel,
                const QStringList &optTargets);

    // "Pilih OPTK Sasaran (Minimal 1)" or "{count} Terpilih: {names}".
    static QString targetSummary(const QStringList &names);

    // Opens the target pest selector over the window.
    void openSelector();
    QPushButton *targetBox() const { return m_targetBox; }

private:
    void refresh();

    QPointer<EkosistemProvider> m_ekosistem;
    QPointer<TanamanProvider> m_tanaman;
    QPointer<BagianSampelProvider> m_bagianSampel;
    QPointer<OPTTargetProvider> m_optTargets;
    NameCallback m_onEkosistem, m_onTanaman, m_onBagianSampel;
    ListCallback m_onOPTTargets;
    DropdownField *m_dropdowns[3] = {};
    QStringList m_shownNames[3];
    QString m_selected[3];
    QStringList m_selectedTargets;
    QStackedWidget *m_targetStack = nullptr;
    QPushButton *m_targetBox = nullptr;
    DesktopElidedLabel *m_targetText = nullptr;
    QLabel *m_targetError = nullptr;
};
