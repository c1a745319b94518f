/*
 * A form field made of a label, a three-page stack (combo box, progress ring, error row with
 * Retry) and an error line underneath. setState picks the stack page straight from the State
 * value. reload() runs the optional loader coroutine and sends its outcome to setItems or
 * setFailed, and a generation counter drops results from superseded loads. Selection changes reach
 * listeners through currentValueChanged, and validate() runs the optional validator on the current
 * value to fill the error line.
 */
#include "ui/widgets/common/dropdown_field.h"

#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

DropdownField::DropdownField(const QString &label, const QString &hint, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_label = new PlainLabel(label, this);
    m_label->setObjectName(QStringLiteral("dropdownLabel"));
    m_label->setProperty("role", "fieldLabel");
    m_label->setVisible(!label.isEmpty());

    m_stack = new QStackedWidget(this);
    m_stack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_combo = new QComboBox(m_stack);
    m_combo->setObjectName(QStringLiteral("dropdownCombo"));
    m_combo->setPlaceholderText(hint);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(10);
    m_label->setBuddy(m_combo);

    auto *loading = new QWidget(m_stack);
    auto *loadingLayout = new QHBoxLayout(loading);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    m_ring = new ProgressRing(24, AppTheme::color(AppTheme::Primary), loading);
    m_ring->setObjectName(QStringLiteral("dropdownProgress"));
    loadingLayout->addStretch();
    loadingLayout->addWidget(m_ring);
    loadingLayout->addStretch();

    auto *failed = new QWidget(m_stack);
    auto *failedLayout = new QHBoxLayout(failed);
    failedLayout->setContentsMargins(0, 0, 0, 0);
    failedLayout->setSpacing(8);
    auto *icon = new PlainLabel(failed);
    icon->setPixmap(AppIcons::pixmap(AppIcons::Error, AppTheme::color(AppTheme::Error), 18));
    m_failure = new PlainLabel(failed);
    m_failure->setObjectName(QStringLiteral("dropdownErrorText"));
    m_failure->setProperty("role", "errorText");
    m_failure->setWordWrap(true);
    m_retry = new QPushButton(QStringLiteral("Retry"), failed);
    m_retry->setObjectName(QStringLiteral("dropdownRetry"));
    m_retry->setProperty("variant", "text");
    m_retry->setIcon(AppIcons::icon(AppIcons::Refresh, AppTheme::color(AppTheme::Primary), 16));
    failedLayout->addWidget(icon);
    failedLayout->addWidget(m_failure, 1);
    failedLayout->addWidget(m_retry);

    // The pages must be added in the order Ready, Loading, Failed, because setState uses
    // int(state) as the page index.
    m_stack->addWidget(m_combo);
    m_stack->addWidget(loading);
    m_stack->addWidget(failed);
    // The stack keeps this one height on every page, at least 40, so switching between combo, ring
    // and error row does not resize the field.
    m_stack->setFixedHeight(qMax(m_combo->sizeHint().height(), 40));

    m_error = new PlainLabel(this);
    m_error->setObjectName(QStringLiteral("dropdownError"));
    m_error->setProperty("role", "fieldError");
    m_error->setWordWrap(true);
    m_error->hide();

    layout->addWidget(m_label);
    layout->addWidget(m_stack);
    layout->addWidget(m_error);

    // Fires for user and programmatic index changes alike; at index -1 the value sent is invalid.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { Q_EMIT currentValueChanged(currentValue()); });
    // retryRequested is always emitted first; a reload is started only when a loader exists, and
    // its task is not awaited here.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        Q_EMIT retryRequested();
        if (m_loader)
            reload();
    });
    setFocusProxy(m_combo);
}

QString DropdownField::failureText() const
{
    return m_state == State::Failed ? m_failure->text() : QString();
}

void DropdownField::setItems(const QList<Item> &items)
{
    // The old value is read before the list is replaced so the selection can be restored by value
    // afterwards.
    const QVariant previous = currentValue();
    m_items = items;
    {
        // Blocking the combo's signals keeps clear() and the refill from emitting
        // currentValueChanged for passing indices; one emission follows below, and only if the
        // value really changed.
        const QSignalBlocker blocker(m_combo);
        m_combo->clear();
        for (const Item &item : items)
            m_combo->addItem(item.text, item.value.isValid() ? item.value : QVariant(item.text));
        m_combo->setCurrentIndex(previous.isValid() ? m_combo->findData(previous) : -1);
    }
    setState(State::Ready);
    // E.g. "A" was selected and the new list lacks it: findData gave -1, the value is now invalid,
    // which differs from "A", so an invalid value is emitted.
    if (currentValue() != previous)
        Q_EMIT currentValueChanged(currentValue());
}

void DropdownField::setLoading()
{
    setState(State::Loading);
}

void DropdownField::setFailed(const QString &error)
{
    m_failure->setText(QStringLiteral("Error: %1").arg(error));
    setState(State::Failed);
}

QCoro::Task<void> DropdownField::reload()
{
    if (!m_loader)
        co_return;
    // E.g. reload A takes generation 1 and reload B takes 2; when A finishes later it sees 1 != 2
    // and leaves the field alone.
    const int generation = ++m_generation;
    QPointer<DropdownField> self(this);
    setLoading();
    // The copy keeps the function object alive in the coroutine frame even if setLoader replaces
    // m_loader during the await.
    Loader loader = m_loader;
    QList<Item> loaded;
    QString failure;
    try {
        // Only AppException and std::exception are turned into a failure text; any other exception
        // leaves the task.
        loaded = co_await loader();
    } catch (const AppException &e) {
        failure = e.toString();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The widget may have been destroyed during the await, so its existence is checked before any
    // member is read.
    if (!self || generation != m_generation)
        co_return;
    // A null failure means the loader returned without throwing.
    if (!failure.isNull()) {
        TLOG << "DropdownField: loading " << m_label->text() << " failed: " << failure;
        setFailed(failure);
    } else {
        setItems(loaded);
    }
}

QVariant DropdownField::currentValue() const
{
    return m_combo->currentIndex() >= 0 ? m_combo->currentData() : QVariant();
}

QString DropdownField::currentText() const
{
    return m_combo->currentIndex() >= 0 ? m_combo->currentText() : QString();
}

int DropdownField::currentIndex() const
{
    return m_combo->currentIndex();
}

bool DropdownField::setCurrentValue(const QVariant &value)
{
    // Compares against item data, which is the item's value or, lacking one, its text.
    const int index = m_combo->findData(value);
    if (index < 0)
        return false;
    m_combo->setCurrentIndex(index);
    return true;
}

void DropdownField::clearSelection()
{
    // Index -1 shows the placeholder and emits an invalid value through the currentIndexChanged
    // connection.
    m_combo->setCurrentIndex(-1);
}

void DropdownField::setHint(const QString &hint)
{
    m_combo->setPlaceholderText(hint);
}

bool DropdownField::validate()
{
    // Without a validator the message is empty, so validation passes and any earlier error is
    // cleared.
    const QString message = m_validator ? m_validator(currentValue()) : QString();
    setErrorText(message);
    return message.isEmpty();
}

void DropdownField::setErrorText(const QString &message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
    const bool invalid = !message.isEmpty();
    // Repolishing only when the "invalid" property flips avoids restyling on every call; style
    // rules keyed on a dynamic property need a repolish to see the new value.
    if (m_combo->property("invalid").toBool() != invalid) {
        m_combo->setProperty("invalid", invalid);
        AppTheme::repolish(m_combo);
    }
}

QString DropdownField::errorText() const
{
    return m_error->text();
}

void DropdownField::setState(State state)
{
    // The page is set even when the state is unchanged, but stateChanged is emitted only on a real
    // change.
    m_stack->setCurrentIndex(int(state));
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}
