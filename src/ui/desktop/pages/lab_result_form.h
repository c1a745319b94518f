#pragma once

#include <QDate>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class DropdownField;
class LabeledTextField;
class ProgressRing;
class QPlainTextEdit;
class QPushButton;

// The short lab result sheet "Isi Hasil Lab" that the lab detail screen
// opens for a target pest without a result: lab code, category, result,
// species, regulatory and pest status, method, examination date, remark and
// a report link. "SIMPAN HASIL LAB" saves through the lab state holder;
// after a successful save `onSaved` runs (the opener decides what it does),
// after a failed one every input stays as it was and a red snack bar says
// why: the refusal in words when the server's rules refused it, else
// "Gagal menyimpan. Periksa koneksi.".
//
// Object names: "labResultForm", "kodeHasilField", "kategoriField",
// "hasilField", "spesiesField", "golonganField", "statusOptField",
// "kategoriOptkField", "metodeField", "tanggalField", "keteranganField",
// "linkLhuField", "simpanHasilButton".
class LabResultForm : public QWidget
{
    Q_OBJECT
public:
    static const QStringList &categories();
    static const QStringList &regulatoryStatuses();
    static const QStringList &quarantineCategories();
    static const QStringList &testMethods();

    LabResultForm(QString idDataLapangan, QString idOptTarget, QString targetName, QWidget *parent = nullptr);

    void setOnSaved(std::function<void()> onSaved) { m_onSaved = std::move(onSaved); }
    bool isSaving() const { return m_isSaving; }

    // The inputs as the controls hold them.
    void setTanggalPeriksa(const std::optional<QDate> &date);
    std::optional<QDate> tanggalPeriksa() const { return m_tglPeriksa; }

    // The body sent by _save(), unset choices as null.
    QJsonObject buildData() const;
    QCoro::Task<void> _save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pickDate();
    void setSaving(bool saving);
    void updateKategoriVisibility();

    QString m_idDataLapangan;
    QString m_idOptTarget;
    std::function<void()> m_onSaved;
    std::optional<QDate> m_tglPeriksa;
    bool m_isSaving = false;

    LabeledTextField *m_kode;
    DropdownField *m_kategori;
    DropdownField *m_hasil;
    LabeledTextField *m_spesies;
    DropdownField *m_golongan;
    DropdownField *m_statusOpt;
    DropdownField *m_kategoriOptk;
    DropdownField *m_metode;
    LabeledTextField *m_tanggal;
    QPlainTextEdit *m_keterangan;
    LabeledTextField *m_link;
    QPushButton *m_simpan;
    ProgressRing *m_ring;
};
