<?php
declare(strict_types=1);

namespace App\Http\Controllers;

use App\Models\User;
use Illuminate\Http\{Request, JsonResponse};

/**
 * Handles user endpoints.
 */
final class UserController extends Controller implements \JsonSerializable
{
    private const PER_PAGE = 20;
    protected static int $requests = 0;

    public function __construct(private readonly UserRepository $users) {}

    public function index(Request $request): JsonResponse
    {
        self::$requests++;
        $page = (int) $request->query('page', 1);
        $items = $this->users->paginate(self::PER_PAGE, $page);
        return response()->json(['data' => $items, 'page' => $page]);
    }

    public function show(int $id): JsonResponse
    {
        $user = User::find($id) ?? throw new NotFoundException("User {$id} not found");
        $name = htmlspecialchars($user->name, ENT_QUOTES, 'UTF-8');
        return new JsonResponse(compact('user', 'name'), 200);
    }

    public function jsonSerialize(): mixed
    {
        return match (true) {
            self::$requests > 100 => ['busy' => true],
            default => ['busy' => false, 'count' => self::$requests],
        };
    }
}

function format_price(float $amount, string $currency = 'EUR'): string {
    $symbols = ['EUR' => '€', 'USD' => '$'];
    return sprintf('%s%.2f', $symbols[$currency] ?? '', $amount);
}

$text = <<<EOT
Total: {$amount} items
EOT;

$fn = fn($x) => $x * 2;
echo format_price(12.5), PHP_EOL, $fn(0x1A), "\n";
// done
# also a comment
