// The data-aware date editor of the data-aware editor unit.
#include "Messages.h"
#include "cxDBEdit.h"
#include "cxEditPublish.h"

TOVANI_IMPLEMENT_CLASS_FACTORY(TcxDBDateEdit, TcxCustomDateEdit)

TcxDBDateEdit::TcxDBDateEdit(TComponent* AOwner)
    : TcxCustomDateEdit(AOwner, false,
                        [](TPersistent* O) -> TcxCustomEditProperties* { return new TcxDateEditProperties(O); }) {
  // The binding is installed after the base constructor has run. It has to be this class or a
  // descendant, because DataBinding() casts to it and throws for any other.
  SetDataBindingObject(new TcxDBTextEditDataBinding(this));
}

// Throws instead of returning null, so SetDataBinding and the published accessors can use the
// result unchecked.
TcxDBTextEditDataBinding* TcxDBDateEdit::DataBinding() const {
  auto* b = dynamic_cast<TcxDBTextEditDataBinding*>(TcxCustomEdit::DataBinding());
  if (!b) throw EInvalidCast("Invalid class typecast");
  return b;
}

void TcxDBDateEdit::Dispatch(TMessage& Message) {
  // Answered here with the link of this editor's binding; the early return keeps the inherited
  // handler from seeing the message and changing Result. Other messages go on to the base class.
  if (Message.Msg == CM_GETDATALINK) {
    Message.Result = LRESULT(cxEditDataLinkOf(this));
    return;
  }
  TcxCustomDateEdit::Dispatch(Message);
}

TOVANI_PUBLISHED(TcxDBDateEdit) {
  Property("BeepOnEnter", &TcxCustomTextEdit::BeepOnEnter, &TcxCustomTextEdit::SetBeepOnEnter).Default(true);
  Property("AutoSize", &TcxDBDateEdit::AutoSize, &TcxDBDateEdit::SetAutoSize).Default(true);
  Property<TcxDBTextEditDataBinding*>(
      "DataBinding", [](TcxDBDateEdit* e) { return e->DataBinding(); },
      [](TcxDBDateEdit* e, TcxDBTextEditDataBinding* v) { e->SetDataBinding(v); });
  Property<TcxDateEditProperties*>(
      "Properties", [](TcxDBDateEdit* e) { return e->Properties(); },
      [](TcxDBDateEdit* e, TcxDateEditProperties* v) { e->SetProperties(v); });
  PublishEditStyles(*this);
  Property("OnEditing", &TcxDBDateEdit::OnEditing);
}
