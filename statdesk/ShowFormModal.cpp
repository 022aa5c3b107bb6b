/*
 * Runs a dialog modally, closing it first if shown; null gives Rejected.
 */
#include "ShowFormModal.h"

#include <QDialog>

int ShowFormModal(QDialog* form) {
  if (!form) return QDialog::Rejected;
  if (form->isVisible()) form->close();
  return form->exec();
}
