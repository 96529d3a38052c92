#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QString>
#include <map>
#include <type_traits>

// Carries the signals of a control array: which element was clicked or changed.
class ControlArraySignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void clicked(int index);
    void toggled(int index, bool checked);
};

// Controls that share one name and are told apart by an index, like "cmdAzione(1)". Each element gets
// the objectName "name(i)", so captions can be applied by name.
template <typename T>
class ControlArray {
public:
    explicit ControlArray(QString name) : name_(std::move(name)) {}
    ControlArray(const ControlArray&) = delete;
    ControlArray& operator=(const ControlArray&) = delete;

    const QString& name() const { return name_; }

    static QString elementName(const QString& name, int index) {
        return name + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
    }

    // Adds (or replaces) the element at the index; the array does not own it (its parent widget does).
    T* add(int index, T* control) {
        control->setObjectName(elementName(name_, index));
        elements_[index] = control;
        if constexpr (std::is_base_of_v<QAbstractButton, T>) {
            QObject::connect(control, &QAbstractButton::clicked, &signals_,
                             [this, index] { emit signals_.clicked(index); });
            QObject::connect(control, &QAbstractButton::toggled, &signals_,
                             [this, index](bool on) { emit signals_.toggled(index, on); });
        }
        return control;
    }

    bool contains(int index) const { return elements_.count(index) > 0; }
    // The element at the index; nullptr when there is none.
    T* at(int index) const {
        const auto it = elements_.find(index);
        return it == elements_.end() ? nullptr : it->second;
    }
    T* operator[](int index) const { return at(index); }
    int count() const { return static_cast<int>(elements_.size()); }
    int lbound() const { return elements_.empty() ? 0 : elements_.begin()->first; }
    int ubound() const { return elements_.empty() ? -1 : elements_.rbegin()->first; }

    // The index of an element, -1 when it is not one of them.
    int indexOf(const QObject* control) const {
        for (const auto& [i, c] : elements_) {
            if (c == control) {
                return i;
            }
        }
        return -1;
    }

    const std::map<int, T*>& elements() const { return elements_; }
    ControlArraySignals* notifier() { return &signals_; }

private:
    QString name_;
    std::map<int, T*> elements_;
    ControlArraySignals signals_;
};
