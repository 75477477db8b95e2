// Creation of a score item store: the runtime makes the builder (its pool, options copy and
// locked name tree) and leaves words 1, 2, 3 and 6 to the model manager, which fills them here.
#include "manager/score_item_store.h"

int32_t mgrCreateScoreItemStore(const XmlisSettings* settings, XmlisStore** out) {
  if (const int32_t status = rtCreateXmlWriter(settings, out); status != 0) return status;
  XmlisStore* store = *out;
  store->position = mgrWriterPosition;
  store->addItem = mgrWriterAddItem;
  store->makeValue = mgrWriterMakeValue;
  store->writeDocument = mgrWriteXmlisHeader;
  return 0;
}
