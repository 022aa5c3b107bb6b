// Shows a dialog modally: when it is already on display it is closed first, then it is
// shown modally; returns its modal result (QDialog::Accepted or QDialog::Rejected)
// when it ends.
#pragma once

class QDialog;

int ShowFormModal(QDialog* form);
