import type { Request, Response, NextFunction } from 'express';
import { z } from 'zod';

export interface User {
  readonly id: number;
  name: string;
  email?: string;
  roles: Array<'admin' | 'editor' | 'viewer'>;
}

type Handler<T = unknown> = (req: Request, res: Response, next: NextFunction) => Promise<T>;

const UserSchema = z.object({
  name: z.string().min(1),
  email: z.string().email().optional(),
});

enum Status {
  Active = 'active',
  Disabled = 'disabled',
}

export class UserService<K extends keyof User = 'id'> {
  private readonly users = new Map<number, User>();
  static #instances = 0;

  constructor(private readonly prefix: string = 'user') {
    UserService.#instances++;
  }

  public find(id: number): User | undefined {
    return this.users.get(id);
  }

  async create(input: unknown): Promise<User> {
    const data = UserSchema.parse(input);
    const user: User = { id: this.users.size + 1, roles: ['viewer'], ...data };
    this.users.set(user.id, user);
    return user;
  }

  pick<P extends K>(user: User, key: P): User[P] {
    return user[key];
  }
}

export const asyncHandler =
  <T>(fn: Handler<T>): Handler<T | void> =>
  async (req, res, next) => {
    try {
      return await fn(req, res, next);
    } catch (err: any) {
      next(err as Error);
    }
  };

function isAdmin(user: User): user is User & { roles: ['admin'] } {
  return user.roles.includes('admin');
}

declare module 'express' {
  interface Request {
    user?: User;
  }
}

const service = new UserService();
const status: Status = Status.Active;
let maybe: number | null = null;
console.log(`${service.find(1)?.name ?? 'nobody'} is ${status}`, maybe!, 1e3 as const);
export default service;
