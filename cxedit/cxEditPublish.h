// Publishing helpers shared by the editors' form-file registrations.
#pragma once
#include "TypInfo.h"
#include "cxEdit.h"

// Publishes an editor's four styles (Style, StyleDisabled, StyleFocused and
// StyleHot) on its class, for use inside a TOVANI_PUBLISHED block:
// PublishEditStyles(*this).
template <class E>
void PublishEditStyles(TPublisher<E>& p) {
  p.template Property<TcxEditStyle*>(
      "Style", [](E* e) { return e->Style(); }, [](E* e, TcxEditStyle* v) { e->SetStyle(v); });
  p.template Property<TcxEditStyle*>(
      "StyleDisabled", [](E* e) { return e->StyleDisabled(); }, [](E* e, TcxEditStyle* v) { e->SetStyleDisabled(v); });
  p.template Property<TcxEditStyle*>(
      "StyleFocused", [](E* e) { return e->StyleFocused(); }, [](E* e, TcxEditStyle* v) { e->SetStyleFocused(v); });
  p.template Property<TcxEditStyle*>(
      "StyleHot", [](E* e) { return e->StyleHot(); }, [](E* e, TcxEditStyle* v) { e->SetStyleHot(v); });
}
