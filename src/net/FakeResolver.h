// Name servers of the tests' own: names given an answer get it at once (or
// when released); any other name is never answered, as behind a name server
// that stays silent.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "net/Resolver.h"

namespace net {

class FakeResolver final : public IResolver {
 public:
  struct Book {
    std::mutex mutex;
    std::map<std::string, LookupResult> answers;
    std::vector<std::string> asked;
    std::atomic<int> live{0};  // lookups not yet dropped
  };

  explicit FakeResolver(std::shared_ptr<Book> book = std::make_shared<Book>()) : m_book(std::move(book)) {}

  void Answer(const std::string& name, LookupResult result) {
    std::lock_guard<std::mutex> lock(m_book->mutex);
    m_book->answers[name] = std::move(result);
  }
  static LookupResult Found(const std::string& address) {
    return {LookupResult::State::Found, address, {}};
  }
  static LookupResult NotFound() { return {LookupResult::State::NotFound, {}, "Name or service not known"}; }
  const std::shared_ptr<Book>& Asked() const { return m_book; }

  std::unique_ptr<ILookup> Start(const std::string& name) override {
    {
      std::lock_guard<std::mutex> lock(m_book->mutex);
      m_book->asked.push_back(name);
    }
    return std::make_unique<Lookup>(m_book, name);
  }

 private:
  class Lookup final : public ILookup {
   public:
    Lookup(std::shared_ptr<Book> book, std::string name) : m_book(std::move(book)), m_name(std::move(name)) {
      ++m_book->live;
    }
    ~Lookup() override { --m_book->live; }
    LookupResult Result() const override {
      std::lock_guard<std::mutex> lock(m_book->mutex);
      const auto it = m_book->answers.find(m_name);
      return it == m_book->answers.end() ? LookupResult{} : it->second;
    }

   private:
    std::shared_ptr<Book> m_book;
    std::string m_name;
  };

  std::shared_ptr<Book> m_book;
};

}  // namespace net
