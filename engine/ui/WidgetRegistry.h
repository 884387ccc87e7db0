#pragma once
#include <cstddef>
#include <vector>

namespace kiln::ui {

class Camera;
class Panel;
class Root;
class Widget;

// The UI parts that are enabled in active nodes now, kept by their own enable and disable steps: what the
// hit test walks instead of every node of every scene. The order is not the drawing order.
class WidgetRegistry {
 public:
  template <class T>
  class List {
   public:
    const std::vector<T*>& items() const { return m_items; }
    void Add(T* item) {
      item->m_slot = m_items.size();
      m_items.push_back(item);
    }
    // The last one takes the leaving one's slot: no search, no shifting.
    void Remove(T* item) {
      const size_t slot = item->m_slot;
      if (slot >= m_items.size() || m_items[slot] != item) return;
      m_items[slot] = m_items.back();
      m_items[slot]->m_slot = slot;
      m_items.pop_back();
    }

   private:
    std::vector<T*> m_items;
  };

  List<Widget>& widgets() { return m_widgets; }
  List<Panel>& panels() { return m_panels; }
  List<Root>& roots() { return m_roots; }
  List<Camera>& cameras() { return m_cameras; }
  const List<Widget>& widgets() const { return m_widgets; }
  const List<Panel>& panels() const { return m_panels; }
  const List<Root>& roots() const { return m_roots; }
  const List<Camera>& cameras() const { return m_cameras; }

  // What each part's enable and disable steps (and destructor) call: in on enable, out on disable.
  template <class T>
  static void Enroll(T& part, bool in);

 private:
  List<Widget> m_widgets;
  List<Panel> m_panels;
  List<Root> m_roots;
  List<Camera> m_cameras;
};

}  // namespace kiln::ui
