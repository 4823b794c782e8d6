/*
 * Lends out drawing contexts on one picture, freed by ReleaseDC, and shows that picture under a
 * lock.
 */
#include "platform/Window.h"

GameWindowBase::GameWindowBase()
    : m_picture(Surface::Create(kClientWidth, kClientHeight, 0)) {}

CDC* GameWindowBase::GetDC() {
  auto* dc = new CDC();
  dc->AttachTarget(m_picture, &m_pictureLock, [this] { PictureChanged(); });
  return dc;
}

int GameWindowBase::ReleaseDC(CDC* dc) {
  delete dc;
  return 1;
}

void GameWindowBase::WithPicture(const std::function<void(const Surface&)>& fn) const {
  // Held while fn runs, so fn must not call WithPicture again: std::mutex is not recursive.
  std::lock_guard<std::mutex> lock(m_pictureLock);
  fn(*m_picture);
}
