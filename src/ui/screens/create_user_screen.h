#pragma once

#include <QWidget>

class NewUserForm;

// The full-screen form "Tambah User Baru" (the dashboard's quick action
// "Tambah User"): an app bar with a back button over the account form. It
// closes itself (pops its navigator) after a successful creation.
//
// Object names: "createUserScreen", "createUserBack", and those of
// NewUserForm.
class CreateUserScreen : public QWidget
{
    Q_OBJECT
public:
    explicit CreateUserScreen(QWidget *parent = nullptr);

    NewUserForm *form() const { return m_form; }

private:
    void close();

    NewUserForm *m_form;
};
