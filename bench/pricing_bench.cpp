// Pricing of one order: the runner prices every scheduled order from a private quote copy.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/pricing.h"

namespace {

twap::PricingRequest Request(const char* priceType) {
  twap::PricingRequest r;
  r.quote.hasCode = true;
  r.quote.last = 10.00;
  for (int i = 0; i < 5; ++i) {
    r.quote.bid[i] = 9.99 - 0.01 * i;
    r.quote.ask[i] = 10.01 + 0.01 * i;
  }
  r.quote.upper = 11.00;
  r.quote.lower = 9.00;
  r.priceType = priceType;
  r.direction = '0';
  r.tickSize = 0.01;
  r.orderCount = 10;
  r.currentOrder = 3;
  return r;
}

// The common case: best bid, one tick of optimisation, a limit price to respect.
void BM_PriceOrderBid1(benchmark::State& state) {
  twap::PricingRequest r = Request(twap::kPriceNameBid1);
  r.optimizeMode = 0;
  r.optimizeValue = 1;
  r.limitPrice = 10.50;
  twap::BadQuoteCounter badQuotes;
  for (auto _ : state) {
    twap::PricingResult res = twap::PriceOrder(r, badQuotes);
    benchmark::DoNotOptimize(res);
  }
}
BENCHMARK(BM_PriceOrderBid1);

// A connect security priced on its step table (the slowest table walk).
void BM_PriceOrderConnectSteps(benchmark::State& state) {
  std::vector<twap::PriceStepRow> steps = {{0.01, 0.25, 0.001}, {0.25, 0.5, 0.005}, {0.5, 10, 0.01},
                                           {10, 20, 0.02},     {20, 100, 0.05},    {100, 200, 0.1},
                                           {200, 500, 0.2},    {500, 1000, 0.5},   {1000, 2000, 1}};
  twap::PricingRequest r = Request(twap::kPriceNameAsk2);
  r.quote.last = 382.4;
  for (int i = 0; i < 5; ++i) {
    r.quote.bid[i] = 382.2 - 0.2 * i;
    r.quote.ask[i] = 382.6 + 0.2 * i;
  }
  r.quote.upper = 0;
  r.quote.lower = 0;
  r.connect = true;
  r.optimizeValue = 2;
  r.steps = &steps;
  twap::BadQuoteCounter badQuotes;
  for (auto _ : state) {
    twap::PricingResult res = twap::PriceOrder(r, badQuotes);
    benchmark::DoNotOptimize(res);
  }
}
BENCHMARK(BM_PriceOrderConnectSteps);

// A refused order (no quote yet): the path that builds a tip.
void BM_PriceOrderNoQuote(benchmark::State& state) {
  twap::PricingRequest r = Request(twap::kPriceNameBid1);
  r.quote = twap::PriceLevels{};
  twap::BadQuoteCounter badQuotes;
  for (auto _ : state) {
    twap::PricingResult res = twap::PriceOrder(r, badQuotes);
    benchmark::DoNotOptimize(res);
  }
}
BENCHMARK(BM_PriceOrderNoQuote);

}  // namespace
